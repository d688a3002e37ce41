#include "tools/moviewriter/FontBuilder.h"

#include <algorithm>

namespace tools {

void FontBuilder::setLayout(int32_t ascent, int32_t descent, int32_t leading)
{
    hasLayout_ = true;
    ascent_ = ascent;
    descent_ = descent;
    leading_ = leading;
}

void FontBuilder::addGlyph(uint16_t code, int32_t advance)
{
    Glyph glyph;
    glyph.code = code;
    glyph.advance = advance;
    glyph.outline = std::make_unique<ShapeBuilder>(1);
    // Glyph outlines are filled by the text's colour: fill style 1 on the left.
    glyph.outline->useStyles(1, -1, -1);
    glyphs_.push_back(std::move(glyph));
}

bool FontBuilder::findGlyph(uint16_t code, int& index, int32_t& advance) const
{
    const auto found = std::lower_bound(glyphs_.begin(), glyphs_.end(), code,
                                        [](const Glyph& glyph, uint16_t value) { return glyph.code < value; });
    if (found == glyphs_.end() || found->code != code)
        return false;
    index = int(found - glyphs_.begin());
    advance = found->advance;
    return true;
}

bool FontBuilder::finish()
{
    std::stable_sort(glyphs_.begin(), glyphs_.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    for (size_t i = 1; i < glyphs_.size(); ++i) {
        if (glyphs_[i].code == glyphs_[i - 1].code)
            return false;
    }
    return true;
}

TagBody FontBuilder::body() const
{
    std::vector<TagBody> shapes;
    size_t shapeBytes = 0;
    for (const Glyph& glyph : glyphs_) {
        TagBody shape;
        shape.bits(1, 4).bits(0, 4);
        glyph.outline->writeRecords(shape, 1, 0);
        shapeBytes += shape.size();
        shapes.push_back(std::move(shape));
    }
    // Offsets count from the table's start; they widen to 32 bits only when 16 do not hold them.
    const size_t entries = glyphs_.size() + 1;
    const bool wide = entries * 2 + shapeBytes > 0xFFFF;
    const size_t tableSize = entries * (wide ? 4 : 2);
    // Codes are always 16 bits wide, as movies from version 6 on require.
    const uint8_t flags = uint8_t((hasLayout_ ? 0x80 : 0) | (wide ? 0x08 : 0) | 0x04 | style_);
    TagBody out;
    out.u8(flags).u8(language_).u8(uint32_t(name_.size())).bytes(name_.data(), name_.size()).u16(uint32_t(glyphs_.size()));
    size_t offset = tableSize;
    auto entry = [&](size_t value) { wide ? out.u32(uint32_t(value)) : out.u16(uint32_t(value)); };
    for (const TagBody& shape : shapes) {
        entry(offset);
        offset += shape.size();
    }
    entry(offset);
    for (const TagBody& shape : shapes)
        out.bytes(shape.data());
    for (const Glyph& glyph : glyphs_)
        out.u16(glyph.code);
    if (!hasLayout_)
        return out;
    out.u16(uint32_t(ascent_)).u16(uint32_t(descent_)).u16(uint32_t(leading_));
    for (const Glyph& glyph : glyphs_)
        out.u16(uint32_t(glyph.advance));
    for (const Glyph& glyph : glyphs_) {
        int32_t edge[4], shape[4];
        glyph.outline->bounds(edge, shape);
        const int32_t* box = glyph.hasBounds ? glyph.bounds : edge;
        out.rect(box[0], box[1], box[2], box[3]);
    }
    out.u16(uint32_t(kerning_.size()));
    for (const auto& [first, second, adjustment] : kerning_)
        out.u16(first).u16(second).u16(uint32_t(adjustment));
    return out;
}

} // namespace tools
