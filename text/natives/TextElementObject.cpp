#include "text/natives/TextElementObject.h"

#include "text/natives/TextBlockObject.h"
#include "text/natives/TextScriptHost.h"

namespace text {

namespace {
// From this content version on, a replaced range invalidates the block from its first line.
constexpr int32_t kWholeBlockReplaceVersion = 26;
}

void TextElementObject::invalidateFrom(int32_t index)
{
    if (block_)
        block_->invalidateLines(block_->lineAtCharIndex(index, true), block_->lastLine(), true);
}

void TextElementObject::setText(const char16_t* text, size_t length)
{
    hasText_ = text != nullptr;
    text_.assign(text ? text : u"", text ? length : 0);
    invalidateFrom(beginIndex_);
}

void TextElementObject::replaceText(int32_t beginIndex, int32_t endIndex, const char16_t* newText, size_t newLength,
                                    bool invalidate)
{
    if (!hasText_) {
        if (beginIndex != 0 || endIndex != 0)
            host_.throwError(TextScriptHost::ErrorClass::rangeError, 2006);
        setText(newText, newLength);
        return;
    }
    if (beginIndex == endIndex && (!newText || newLength == 0))
        return;
    const int32_t length = int32_t(text_.size());
    if (beginIndex < 0 || beginIndex > length || endIndex < 0 || endIndex > length)
        host_.throwError(TextScriptHost::ErrorClass::rangeError, 2006);
    std::u16string replaced = text_.substr(0, size_t(beginIndex));
    if (newText)
        replaced.append(newText, newLength);
    replaced += text_.substr(size_t(endIndex));
    text_ = std::move(replaced);
    if (!block_ || !invalidate)
        return;
    if (host_.contentVersion() < kWholeBlockReplaceVersion)
        invalidateFrom(beginIndex + beginIndex_);
    else
        block_->invalidateLines(block_->firstLine(), block_->lastLine(), true);
}

} // namespace text
