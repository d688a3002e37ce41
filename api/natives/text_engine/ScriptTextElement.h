#pragma once

#include "api/natives/text_engine/ScriptContentElement.h"

#include "text/natives/ElementText.h"

#include <string>

namespace api {

// A script TextElement: its raw text is its text; null text is allowed and reads as null.
class ScriptTextElement : public ScriptContentElement {
public:
    ScriptTextElement(vm::VTable* vtable, vm::VMObject* delegate) : ScriptContentElement(vtable, delegate) {}

    void setScriptText(vm::String* value);
    // RangeError 2006 for an index outside the text; a begin above the end raises nothing and keeps
    // the text from the end on after the new text.
    void replaceText(int32_t beginIndex, int32_t endIndex, vm::String* newText);

    Kind kind() const override { return Kind::text; }
    bool hasText() const override { return text_.hasText(); }
    const std::u16string& rawText() const override { return text_.text(); }
    int32_t textLength() const override { return int32_t(text_.text().size()); }
    std::u16string plainText() const override { return text_.text(); }

private:
    text::ElementText text_;
};

using TextElementClass = TextEngineClass<ScriptTextElement>;

} // namespace api
