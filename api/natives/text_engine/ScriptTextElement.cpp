#include "api/natives/text_engine/ScriptTextElement.h"

#include "api/natives/text/ScriptText.h"

#include "text/natives/TextBlockObject.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

void ScriptTextElement::invalidateFrom(int32_t index)
{
    if (text::TextBlockObject* block = engineBlock())
        block->invalidateLines(block->lineAtCharIndex(index, true), block->lastLine(), true);
}

void ScriptTextElement::setScriptText(vm::String* value)
{
    hasText_ = value != nullptr;
    text_ = value ? ScriptText::unitsOf(value) : std::u16string();
    invalidateFrom(textBlockBeginIndex());
}

void ScriptTextElement::replaceText(int32_t beginIndex, int32_t endIndex, vm::String* newText)
{
    if (!hasText_) {
        if (beginIndex != 0 || endIndex != 0)
            toplevel()->throwRangeError(2006);
        setScriptText(newText);
        return;
    }
    const std::u16string inserted = newText ? ScriptText::unitsOf(newText) : std::u16string();
    if (beginIndex == endIndex && inserted.empty())
        return;
    const int32_t length = int32_t(text_.size());
    if (beginIndex < 0 || beginIndex > length || endIndex < 0 || endIndex > length)
        toplevel()->throwRangeError(2006);
    text_ = text_.substr(0, size_t(beginIndex)) + inserted + text_.substr(size_t(endIndex));
    invalidateFrom(textBlockBeginIndex() + beginIndex);
}

} // namespace api
