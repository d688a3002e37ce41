#include "text/natives/TextLinePainter.h"

#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FontFace.h"

#include <cmath>

namespace text {

namespace {

// Synthetic italics lean a fifth of the size.
constexpr double kSlant = 0.2;

// Fixed11 pixels (y up) to twips (y down), half a twip in.
int32_t twipsOf(int32_t value)
{
    return int32_t(std::lround(value / 2048.0 * 20 + 0.5));
}

} // namespace

TextLinePainter::TextLinePainter(TextLineObject& line, TextScriptHost& host) : line_(line), host_(host) {}

display::SRECT TextLinePainter::inkBounds() const
{
    const int32_t* ink = line_.inkBounds();
    return {ink[0], ink[1], ink[2], ink[3]};
}

bool TextLinePainter::antiAliasingRequested() const
{
    return line_.glyphPath();
}

display::MATRIX TextLinePainter::outlineMatrix(int32_t size, uint32_t rotation, bool slanted)
{
    const double s = size / 2048.0;
    const double k = slanted ? kSlant * s : 0;
    // Font (u, v) goes to (a u + c v, b u + d v), then turns like the line's points.
    double a = s, b = 0, c = k, d = s;
    switch (rotation & 3) {
    case 1:
        a = 0, b = s, c = -s, d = k;
        break;
    case 2:
        a = -s, b = 0, c = -k, d = -s;
        break;
    case 3:
        a = 0, b = -s, c = s, d = -k;
        break;
    default:
        break;
    }
    display::MATRIX m;
    m.set(0, 0, a, b, c, d);
    return m;
}

void TextLinePainter::paint(std::vector<display::TextLineGlyph>& glyphs)
{
    // The faces are read and scaled while the engine is held, so that no purge frees their tables.
    TextEngineGuard guard(host_.engineGlobals().lock());
    std::vector<TextLineObject::PaintedGlyph> painted;
    line_.collectGlyphs(painted);
    fonts::EngineError error = 0;
    TextEngineContext* context = painted.empty() ? nullptr : host_.engineGlobals().context(&error);
    for (const TextLineObject::PaintedGlyph& glyph : painted) {
        display::FontFace* face = faces_.of(glyph.face, context);
        if (!face || glyph.glyph > 0xFFFE)
            continue;
        display::TextLineGlyph shown;
        shown.face = face;
        shown.glyph = uint16_t(glyph.glyph);
        shown.outline = outlineMatrix(glyph.size, glyph.rotation, glyph.face->syntheticItalic());
        shown.x = twipsOf(glyph.x);
        shown.y = twipsOf(-glyph.y);
        shown.color = glyph.colour;
        glyphs.push_back(shown);
    }
}

} // namespace text
