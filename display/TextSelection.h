#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace display {

// The selection of a static text object on the display list: a colour and one byte per glyph.
class TextSelection {
public:
    static constexpr uint32_t defaultColor = 0xFFFFFF00;

    // `color` 0 takes the default opaque yellow.
    TextSelection(uint32_t color, int32_t glyphCount);

    uint32_t color() const { return color_; }
    void setColor(uint32_t color) { color_ = color; }
    int32_t selectedCount() const;
    int32_t glyphCount() const { return int32_t(selected_.size()); }
    bool isSelected(int32_t glyph) const;
    void select(int32_t glyph, bool selected);

private:
    uint32_t color_;
    std::vector<uint8_t> selected_;
};

} // namespace display
