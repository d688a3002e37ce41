#include "text/natives/ElementText.h"

#include "text/natives/TextBlockObject.h"
#include "text/natives/TextScriptHost.h"

namespace text {

namespace {

// From this content version on, a replaced range invalidates the block from its first line.
constexpr int32_t kWholeBlockReplaceVersion = 26;

void invalidateFrom(TextBlockObject* block, int32_t index)
{
    if (block)
        block->invalidateLines(block->lineAtCharIndex(index, true), block->lastLine(), true);
}

} // namespace

void ElementText::set(const char16_t* text, size_t length, TextBlockObject* block, int32_t blockBeginIndex)
{
    hasText_ = text != nullptr;
    text_.assign(text ? text : u"", text ? length : 0);
    invalidateFrom(block, blockBeginIndex);
}

bool ElementText::replace(int32_t beginIndex, int32_t endIndex, const char16_t* newText, size_t newLength,
                          TextBlockObject* block, int32_t blockBeginIndex, bool invalidate)
{
    if (!hasText_) {
        if (beginIndex != 0 || endIndex != 0)
            return false;
        set(newText, newLength, block, blockBeginIndex);
        return true;
    }
    if (beginIndex == endIndex && (!newText || newLength == 0))
        return true;
    const int32_t length = int32_t(text_.size());
    if (beginIndex < 0 || beginIndex > length || endIndex < 0 || endIndex > length)
        return false;
    std::u16string replaced = text_.substr(0, size_t(beginIndex));
    if (newText)
        replaced.append(newText, newLength);
    replaced += text_.substr(size_t(endIndex));
    text_ = std::move(replaced);
    if (!block || !invalidate)
        return true;
    if (block->host().contentVersion() < kWholeBlockReplaceVersion)
        invalidateFrom(block, beginIndex + blockBeginIndex);
    else
        block->invalidateLines(block->firstLine(), block->lastLine(), true);
    return true;
}

} // namespace text
