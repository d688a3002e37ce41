#pragma once

#include "display/TextLineView.h"
#include "text/natives/ScaledFaces.h"

#include <functional>
#include <memory>

namespace fonts {
struct FontFace;
}

namespace text {

class CGTextDevice;
class DeviceBitmap;
class TextEngineContext;
class TextLineObject;
class TextLineSurface;
class TextScriptHost;

// Shows a text-engine line on its display object: the ink bounds and the glyphs of its display
// list, each face scaled through the glyph scaler made on its first glyph. Glyphs of platform fonts
// are drawn by the device into a cached surface composited over the line's bounds; embedded fonts
// are drawn from their outlines.
class TextLinePainter final : public display::TextLineView
{
public:
    TextLinePainter(TextLineObject& line, TextScriptHost& host);
    ~TextLinePainter() override;
    TextLinePainter(const TextLinePainter&) = delete;
    TextLinePainter& operator=(const TextLinePainter&) = delete;

    display::SRECT inkBounds() const override;
    void paint(const Draw& draw) override;
    bool antiAliasingRequested() const override;
    bool drawsDeviceText() const override { return true; }
    void drawDeviceText(display::SObject& object, const display::RenderTransform& rt, display::Rasterizer& rasterizer,
                        display::RColor* clip) override;
    void drawDeviceText(display::SObject& object, const display::RenderTransform& rt, display::IGPURenderInterface& gpu) override;

    // The glyph's outline matrix (pixels per em, y up) for a size in Fixed11 pixels, a rotation
    // code and a synthetically slanted face.
    static display::MATRIX outlineMatrix(int32_t size, uint32_t rotation, bool slanted);

    // A face the platform provides rather than the content (embedded) or the engine (its built-in face).
    static bool platformFace(const TextEngineContext* context, const fonts::FontFace* face);

private:
    // Composites the surface once the draw has been set up: the target's pixels, the raster scale.
    using Composite = std::function<void(const display::SRECT& targetPixels, int32_t scale, const std::function<void(DeviceBitmap&, const display::SRECT&)>& draw)>;

    // The line's platform-font glyphs drawn by the device into its surface, then composited.
    void drawCachedText(display::SObject& object, const display::RenderTransform& rt, const Composite& composite);

    TextLineObject& line_;
    TextScriptHost& host_;
    ScaledFaces faces_;
    std::unique_ptr<TextLineSurface> surface_;
    std::unique_ptr<CGTextDevice> device_;
};

} // namespace text
