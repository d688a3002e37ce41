#pragma once

#include "tools/moviewriter/ShapeBuilder.h"
#include "tools/moviewriter/TagBody.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tools {

// An embedded font of DefineFont2 (em square 1024) or DefineFont3 (20480): glyph outlines with
// their codes, advances and bounds, the layout and the kerning pairs.
class FontBuilder {
public:
    struct Glyph {
        uint16_t code = 0;
        int32_t advance = 0;
        std::unique_ptr<ShapeBuilder> outline;
        bool hasBounds = false;
        int32_t bounds[4] = {};
    };
    static constexpr uint8_t smallText = 0x20, shiftJis = 0x40, ansi = 0x10, italic = 0x02, bold = 0x01;

    FontBuilder(int version, const std::string& name) : version_(version), name_(name) {}

    int version() const { return version_; }
    int32_t emSquare() const { return version_ == 3 ? 20480 : 1024; }
    void setStyle(uint8_t flags) { style_ = flags; }
    void setLanguage(uint8_t language) { language_ = language; }
    void setLayout(int32_t ascent, int32_t descent, int32_t leading);
    // Starts a glyph; its outline follows through outline().
    void addGlyph(uint16_t code, int32_t advance);
    Glyph& lastGlyph() { return glyphs_.back(); }
    bool hasGlyphs() const { return !glyphs_.empty(); }
    void addKerning(uint16_t first, uint16_t second, int32_t adjustment) { kerning_.emplace_back(first, second, adjustment); }
    // The glyph index and advance of a code; false when the font has no such glyph.
    bool findGlyph(uint16_t code, int& index, int32_t& advance) const;
    // Sorts the glyphs by code; false when a code repeats.
    bool finish();
    // The tag body after the character id.
    TagBody body() const;

private:
    int version_;
    std::string name_;
    uint8_t style_ = 0;
    uint8_t language_ = 0;
    bool hasLayout_ = false;
    int32_t ascent_ = 0, descent_ = 0, leading_ = 0;
    std::vector<Glyph> glyphs_;
    std::vector<std::tuple<uint16_t, uint16_t, int32_t>> kerning_;
};

} // namespace tools
