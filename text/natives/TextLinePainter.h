#pragma once

#include "display/TextLineView.h"
#include "text/natives/ScaledFaces.h"

namespace text {

class TextLineObject;
class TextScriptHost;

// Shows a text-engine line on its display object: the ink bounds and the glyphs of its display
// list, each face scaled through the glyph scaler made on its first glyph.
class TextLinePainter final : public display::TextLineView
{
public:
    TextLinePainter(TextLineObject& line, TextScriptHost& host);
    TextLinePainter(const TextLinePainter&) = delete;
    TextLinePainter& operator=(const TextLinePainter&) = delete;

    display::SRECT inkBounds() const override;
    void paint(std::vector<display::TextLineGlyph>& glyphs) override;
    bool antiAliasingRequested() const override;

    // The glyph's outline matrix (pixels per em, y up) for a size in Fixed11 pixels, a rotation
    // code and a synthetically slanted face.
    static display::MATRIX outlineMatrix(int32_t size, uint32_t rotation, bool slanted);

private:
    TextLineObject& line_;
    TextScriptHost& host_;
    ScaledFaces faces_;
};

} // namespace text
