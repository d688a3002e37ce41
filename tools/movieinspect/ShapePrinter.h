#pragma once

#include <string>

namespace display {
class SwfReader;
}

namespace tools {

// Prints shape style arrays and records as the description language writes them, one per line
// behind `indent`. Returns false when the records are malformed.
class ShapePrinter {
public:
    ShapePrinter(std::string& report, const std::string& indent, int version) : report_(report), indent_(indent), version_(version) {}

    bool shapeWithStyles(display::SwfReader& reader);
    // A morph shape's paired style arrays and start records.
    bool morphStylesAndStart(display::SwfReader& reader);
    // A glyph's SHAPE: the index widths, then records without style arrays.
    bool shape(display::SwfReader& reader);
    void fillStyle(display::SwfReader& reader, std::string& line);
    static std::string matrixText(display::SwfReader& reader);
    static std::string colorText(uint32_t argb, bool alpha);

private:
    bool styleArrays(display::SwfReader& reader, int& fillBits, int& lineBits);
    bool records(display::SwfReader& reader, int fillBits, int lineBits);
    void morphFillStyle(display::SwfReader& reader, std::string& line);
    void emit(const std::string& line) { report_ += indent_ + line + "\n"; }
    bool alpha() const { return version_ >= 3; }

    std::string& report_;
    std::string indent_;
    int version_;
};

} // namespace tools
