#include "text/natives/TextElementObject.h"

#include "text/natives/TextScriptHost.h"

namespace text {

void TextElementObject::replaceText(int32_t beginIndex, int32_t endIndex, const char16_t* newText, size_t newLength,
                                    bool invalidate)
{
    if (!text_.replace(beginIndex, endIndex, newText, newLength, block_, beginIndex_, invalidate))
        host_.throwError(TextScriptHost::ErrorClass::rangeError, 2006);
}

} // namespace text
