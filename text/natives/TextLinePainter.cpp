#include "text/natives/TextLinePainter.h"

#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextLineSurface.h"
#include "text/natives/TextScriptHost.h"

#include "text/device/CGTextDevice.h"
#include "text/device/DeviceGlyphRun.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/render/RenderTransform.h"
#include "fonts/core/FontFace.h"

#include <cmath>
#include <string>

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

TextLinePainter::~TextLinePainter() = default;

bool TextLinePainter::platformFace(const TextEngineContext* context, const fonts::FontFace* face)
{
    std::string name;
    uint32_t style = 0;
    return context && face && !context->embeddedFontRecord(face, &name, &style);
}

void TextLinePainter::drawDeviceText(display::SObject& object, const display::RenderTransform& rt,
                                     display::Rasterizer& rasterizer, display::RColor* clip)
{
    drawCachedText(object, rt, [&](const display::SRECT& targetPixels, int32_t scale, const TextLineSurface::Draw& draw) {
        surface_->drawCached(object.deviceBounds, scale, targetPixels, &rasterizer, &rt.stack, draw, clip);
    });
}

void TextLinePainter::drawDeviceText(display::SObject& object, const display::RenderTransform& rt,
                                     display::IGPURenderInterface& gpu)
{
    drawCachedText(object, rt, [&](const display::SRECT& targetPixels, int32_t scale, const TextLineSurface::Draw& draw) {
        surface_->drawCached(object.deviceBounds, scale, targetPixels, gpu, rt, draw);
    });
}

void TextLinePainter::drawCachedText(display::SObject& object, const display::RenderTransform& rt,
                                     const Composite& composite)
{
    display::DisplayList* list = object.displayList();
    if (!list)
        return;
    // The device reads the faces' tables: the engine is held so that no purge frees them meanwhile.
    TextEngineGuard guard(host_.engineGlobals().lock());
    std::vector<TextLineObject::PaintedGlyph> painted;
    line_.collectGlyphs(painted);
    fonts::EngineError error = 0;
    const TextEngineContext* context = painted.empty() ? nullptr : host_.engineGlobals().context(&error);
    std::erase_if(painted, [&](const TextLineObject::PaintedGlyph& glyph) {
        return !platformFace(context, glyph.face) || glyph.glyph > 0xFFFE;
    });
    if (painted.empty())
        return;
    const int32_t scale = list->pixelScale();
    const display::SRECT& stage = list->renderRoot()->stageRect;
    const display::SRECT targetPixels{stage.xmin / scale, stage.xmax / scale, stage.ymin / scale, stage.ymax / scale};
    if (!surface_)
        surface_ = std::make_unique<TextLineSurface>(list->player() ? list->player()->services().pixelCache() : nullptr);
    if (!device_)
        device_ = std::make_unique<CGTextDevice>(nullptr, nullptr);
    const auto draw = [&](DeviceBitmap& bitmap, const display::SRECT& area) {
        const display::MATRIX& m = rt.matrix;
        // The surface's origin is the area's corner.
        const DeviceGlyphRunMatrix matrix{float(m.getA()), float(m.getB()), float(m.getC()), float(m.getD()),
                                          m.tx - area.xmin * scale, m.ty - area.ymin * scale, rt.colorTransform};
        device_->beginDraw(&bitmap, nullptr);
        std::vector<DeviceGlyph> run;
        for (size_t i = 0; i < painted.size(); ++i) {
            const TextLineObject::PaintedGlyph& glyph = painted[i];
            run.push_back({glyph.x, glyph.y, glyph.glyph});
            const bool runEnds = i + 1 == painted.size() || painted[i + 1].face != glyph.face ||
                                 painted[i + 1].size != glyph.size || painted[i + 1].colour != glyph.colour ||
                                 painted[i + 1].rotation != glyph.rotation;
            if (!runEnds)
                continue;
            const DeviceGlyphRunFont font{glyph.face, glyph.size, glyph.colour, glyph.rotation};
            device_->drawGlyphRun(scale, matrix, 0, font, 0, int32_t(run.size()), run.data(), nullptr);
            run.clear();
        }
        device_->endDraw();
    };
    composite(targetPixels, scale, draw);
}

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

void TextLinePainter::paint(const Draw& draw)
{
    // The faces are read and scaled, and their outlines drawn, while the engine is held, so that no
    // purge frees their tables.
    TextEngineGuard guard(host_.engineGlobals().lock());
    std::vector<TextLineObject::PaintedGlyph> painted;
    line_.collectGlyphs(painted);
    fonts::EngineError error = 0;
    TextEngineContext* context = painted.empty() ? nullptr : host_.engineGlobals().context(&error);
    std::vector<display::TextLineGlyph> glyphs;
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
        shown.device = platformFace(context, glyph.face);
        glyphs.push_back(shown);
    }
    draw(glyphs);
}

} // namespace text
