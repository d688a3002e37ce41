#pragma once

#include "text/natives/ContentElementView.h"
#include "text/natives/ElementText.h"

#include <cstdint>
#include <string>

namespace text {

class TextScriptHost;

// A TextElement of the engine: a content element whose raw text is its text property.
class TextElementObject final : public ContentElementView
{
public:
    explicit TextElementObject(TextScriptHost& host) : host_(host) {}

    // Null text (text == nullptr) is allowed.
    void setText(const char16_t* text, size_t length) { text_.set(text, length, block_, beginIndex_); }
    void setText(const std::u16string& text) { setText(text.data(), text.size()); }
    // RangeError 2006 for an index outside the text; a begin above the end raises nothing.
    void replaceText(int32_t beginIndex, int32_t endIndex, const char16_t* newText, size_t newLength, bool invalidate);

    void setElementFormat(const ElementFormatValues* format) { format_ = format; }
    void setEventMirror(void* mirror) { mirror_ = mirror; }
    void setGroupElement(ContentElementView* group) { group_ = group; }
    void setTextBlockBeginIndex(int32_t index) { beginIndex_ = index; }
    void setTextRotation(uint32_t code) { rotation_ = code; }
    TextBlockObject* textBlock() const { return block_; }

    Kind kind() const override { return Kind::text; }
    bool hasText() const override { return text_.hasText(); }
    const std::u16string& rawText() const override { return text_.text(); }
    const ElementFormatValues* elementFormat() const override { return format_; }
    void* eventMirror() const override { return mirror_; }
    ContentElementView* groupElement() const override { return group_; }
    int32_t textBlockBeginIndex() const override { return beginIndex_; }
    uint32_t textRotation() const override { return rotation_; }
    void setTextBlock(TextBlockObject* block) override { block_ = block; }

private:
    TextScriptHost& host_;
    ElementText text_;
    const ElementFormatValues* format_ = nullptr;
    void* mirror_ = nullptr;
    ContentElementView* group_ = nullptr;
    int32_t beginIndex_ = 0;
    uint32_t rotation_ = 0;
    TextBlockObject* block_ = nullptr;
};

} // namespace text
