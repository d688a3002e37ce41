#include "display/TextSelection.h"

namespace display {

TextSelection::TextSelection(uint32_t color, int32_t glyphCount)
    : color_(color ? color : defaultColor)
    , selected_(size_t(glyphCount > 0 ? glyphCount : 0), 0)
{
}

bool TextSelection::isSelected(int32_t glyph) const
{
    return glyph >= 0 && glyph < glyphCount() && selected_[size_t(glyph)];
}

int32_t TextSelection::selectedCount() const
{
    int32_t count = 0;
    for (uint8_t byte : selected_)
        count += byte != 0;
    return count;
}

void TextSelection::select(int32_t glyph, bool selected)
{
    if (glyph >= 0 && glyph < glyphCount())
        selected_[size_t(glyph)] = selected ? 1 : 0;
}

} // namespace display
