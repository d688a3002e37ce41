#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace text {

class TextBlockObject;

// The text of a TextElement and what a change of it does to the lines of the element's block:
// the engine's own elements and the script's keep their text here, so both follow one rule.
class ElementText
{
public:
    bool hasText() const { return hasText_; }
    const std::u16string& text() const { return text_; }

    // Null text (text == nullptr) is allowed. The block's lines are invalidated from the one that
    // holds the element's first character.
    void set(const char16_t* text, size_t length, TextBlockObject* block, int32_t blockBeginIndex);
    // False, with nothing changed, for an index outside the text (RangeError 2006 for script);
    // a begin above the end keeps the text from the end on after the new text.
    [[nodiscard]] bool replace(int32_t beginIndex, int32_t endIndex, const char16_t* newText, size_t newLength,
                               TextBlockObject* block, int32_t blockBeginIndex, bool invalidate);

private:
    std::u16string text_;
    bool hasText_ = false;
};

} // namespace text
