#include "api/natives/text_engine/ScriptTextElement.h"

#include "api/natives/text/ScriptText.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

namespace api {

void ScriptTextElement::setScriptText(vm::String* value)
{
    const std::u16string units = value ? ScriptText::unitsOf(value) : std::u16string();
    text_.set(value ? units.data() : nullptr, units.size(), engineBlock(), textBlockBeginIndex());
}

void ScriptTextElement::replaceText(int32_t beginIndex, int32_t endIndex, vm::String* newText)
{
    const std::u16string inserted = newText ? ScriptText::unitsOf(newText) : std::u16string();
    if (!text_.replace(beginIndex, endIndex, newText ? inserted.data() : nullptr, inserted.size(), engineBlock(),
                       textBlockBeginIndex(), true))
        toplevel()->throwRangeError(2006);
}

} // namespace api
