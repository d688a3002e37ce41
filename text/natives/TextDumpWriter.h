#pragma once

#include "fonts/layout/LineRenderer.h"

#include <cstdint>
#include <string>

namespace text {

class TextLineObject;

// Writes a line as XML for debugging: its glyphs, graphics and embedded runs with their positions,
// then its cursor clusters. Every text attribute is escaped: font names come from movies.
class TextDumpWriter final : public fonts::LineRenderer
{
public:
    TextDumpWriter(TextLineObject& line, int32_t indent);

    void writeLine();
    const std::string& text() const { return out_; }

    void glyph(fonts::FontFace* face, uint32_t glyph, fonts::Fixed11 size, const uint8_t* clientArea, int32_t x,
               int32_t y, uint32_t rotation) override;
    void graphic(uint32_t code, const uint8_t* clientArea, int32_t x, int32_t y, uint32_t rotation) override;
    void beginEmbeddedRun(uint32_t reserved, int32_t x, int32_t y, uint32_t rotation, int32_t ascent,
                          int32_t descent) override;
    void endEmbeddedRun() override;
    void cluster(const fonts::CursorCluster& cluster) override;

    // A Fixed11 value as its integer part and exactly eleven decimals.
    static std::string fixedText(int32_t value);

private:
    void startElement(const char* name);
    void writeFixed(const char* name, int32_t value);
    void writeInteger(const char* name, int32_t value);
    void writeFlag(const char* name, bool value);
    void writeText(const char* name, const std::string& value);
    void writeRotation(uint32_t code);
    void writeFontAttributes(fonts::FontFace* face);
    void transform(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;

    TextLineObject& line_;
    int32_t indent_;
    uint32_t rotation_;
    int32_t originX_ = 0, originY_ = 0;
    int32_t savedX_ = 0, savedY_ = 0;
    uint32_t savedRotation_ = 0;
    bool clustersOnly_ = false;
    std::string out_;
};

} // namespace text
