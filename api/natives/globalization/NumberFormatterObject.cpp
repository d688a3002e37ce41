#include "api/natives/globalization/NumberFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/GlobalizationStatus.h"
#include "api/natives/globalization/NumberFormat.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <cmath>
#include <limits>

namespace api {
namespace {

constexpr int32_t kNoPosition = 2147483647;
constexpr int32_t kNumberParseResultClassId = 67;

} // namespace

void NumberFormatterObject::ctor(vm::String* requestedLocaleIDName)
{
    open(locale::NumberFormat::kNumber, requestedLocaleIDName);
}

vm::String* NumberFormatterObject::formatInteger(int64_t value)
{
    status_ = 0;
    return globalization::stringOf(core(), format_->formatInt(value, status_));
}

vm::VMObject* NumberFormatterObject::parse(vm::String* parseString)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(parseString, "parseString");
    const std::u16string text = globalization::unitsOf(parseString);
    int32_t start = 0;
    int32_t end = -1;
    int32_t status = 0;
    double value = text.empty() ? 0 : format_->parse(text, start, end, false, status);
    if (text.empty())
        locale::mergeStatus(status, locale::kParseError);
    status_ = status;
    if (locale::statusFailed(status)) {
        value = std::numeric_limits<double>::quiet_NaN();
        start = kNoPosition;
        end = kNoPosition;
    }
    vm::ClassClosure* resultClass = toplevel->playerClass(kNumberParseResultClassId);
    vm::Atom arguments[] = {resultClass->toAtom(), core()->doubleToAtom(value), core()->intToAtom(start), core()->intToAtom(end)};
    return static_cast<vm::VMObject*>(vm::atomPointer(resultClass->construct(3, arguments)));
}

double NumberFormatterObject::parseNumber(vm::String* parseString)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(parseString, "parseString");
    const std::u16string text = globalization::unitsOf(parseString);
    int32_t start = 0;
    int32_t end = -1;
    status_ = 0;
    const double value = text.empty() ? 0 : format_->parse(text, start, end, true, status_);
    if (text.empty())
        locale::mergeStatus(status_, locale::kParseError);
    const bool successful = !locale::statusFailed(status_);
    if (successful && start == 0 && size_t(end) == text.size())
        return value;
    if (successful)
        status_ = locale::kParseError;
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace api
