#pragma once

#include "display/TextLineView.h"

#include <memory>
#include <unordered_map>

namespace fonts {
class ScaledFontFace;
struct FontFace;
}

namespace text {

class TextLineObject;
class TextScriptHost;

// Shows a text-engine line on its display object: the ink bounds and the glyphs of its display
// list, each face scaled through the glyph scaler made on its first glyph.
class TextLinePainter final : public display::TextLineView
{
public:
    TextLinePainter(TextLineObject& line, TextScriptHost& host);
    ~TextLinePainter() override;
    TextLinePainter(const TextLinePainter&) = delete;
    TextLinePainter& operator=(const TextLinePainter&) = delete;

    display::SRECT inkBounds() const override;
    void paint(std::vector<display::TextLineGlyph>& glyphs) override;

    // The glyph's outline matrix (pixels per em, y up) for a size in Fixed11 pixels, a rotation
    // code and a synthetically slanted face.
    static display::MATRIX outlineMatrix(int32_t size, uint32_t rotation, bool slanted);

private:
    display::FontFace* scaledFace(fonts::FontFace* face);

    TextLineObject& line_;
    TextScriptHost& host_;
    std::unordered_map<fonts::FontFace*, std::unique_ptr<fonts::ScaledFontFace>> faces_;
};

} // namespace text
