#include "text/natives/TabStopObject.h"

#include "text/natives/TextScriptHost.h"

#include <cstring>

namespace text {

namespace {
constexpr const char* kTabAlignmentNames[] = {"start", "center", "end", "decimal"};
}

const char* TabStopObject::alignmentName() const
{
    return alignment_ < 4 ? kTabAlignmentNames[alignment_] : nullptr;
}

void TabStopObject::setAlignment(const char* name, TextScriptHost& host)
{
    if (!name)
        host.throwError(TextScriptHost::ErrorClass::typeError, 2007, "alignment");
    for (uint32_t code = 0; code < 4; ++code) {
        if (std::strcmp(name, kTabAlignmentNames[code]) == 0) {
            alignment_ = code;
            return;
        }
    }
    host.throwError(TextScriptHost::ErrorClass::argumentError, 2008, "alignment");
}

void TabStopObject::setPosition(double value, TextScriptHost& host)
{
    if (value < 0)
        host.throwError(TextScriptHost::ErrorClass::argumentError, 2004);
    position_ = value;
}

void TabStopObject::setDecimalAlignmentToken(const char16_t* token, TextScriptHost& host)
{
    if (!token)
        host.throwError(TextScriptHost::ErrorClass::typeError, 2007, "decimalAlignmentToken");
    token_ = token;
}

} // namespace text
