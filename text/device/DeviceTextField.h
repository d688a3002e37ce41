#pragma once

#include <cstdint>

namespace display {
class GlyphCoverageEngine;
class ScriptPlayer;
struct ColorTransform;
struct MATRIX;
}

namespace text {

class DeviceRaster;
class DeviceTextRenderer;
struct GlyphSettings;

// What a drawing device reads of the text field it serves; the text field engine implements it.
class DeviceTextField
{
public:
    enum Language : int32_t { kJapanese = 2, kKorean = 3, kSimplifiedChinese = 4, kTraditionalChinese = 5 };

    virtual ~DeviceTextField() = default;
    virtual int32_t swfVersion() const = 0;
    // The language the engine classes the field's text as (Language, or anything else).
    virtual int32_t textLanguage() const = 0;
    virtual const display::ColorTransform& colorTransform() const = 0;
    virtual void setColorTransform(const display::ColorTransform& transform) = 0;
    // Twips to device units through the vertical scale of the device matrix.
    virtual double toDeviceLength(double twips) const = 0;
    virtual bool usesEmbeddedFonts() const = 0;
    // The sub-pixel scale factor of the display object's raster context; 0 without one.
    virtual int32_t rasterScale() const = 0;
    // The horizontal scale of the device matrix (twips to pixels).
    virtual double deviceScaleX() const = 0;

    // What the display object showing the field offers; a field shown by none has none of them.
    // The software rasterizer's side of the object.
    virtual DeviceRaster* raster() { return nullptr; }
    // The GPU renderer drawing the object, and the object's matrix (twips to the renderer's device
    // units, the raster scale factor times its pixels) that embedded-mode rectangles, lines and
    // clips are drawn through on it.
    virtual DeviceTextRenderer* gpuRenderer() { return nullptr; }
    virtual const display::MATRIX& gpuMatrix() const; // the identity unless the object says otherwise
    // The object's movie, whose fonts embedded text draws with.
    virtual display::ScriptPlayer* movie() const { return nullptr; }
    // CorePlayer::reportBadContent: a malformed embedded font.
    virtual void reportBadContent() {}
    // The engine that anti-aliases the field's embedded runs, with settings made ready for measuring
    // and placing them through it; null when the engine does not draw them.
    virtual display::GlyphCoverageEngine* antiAliasedRuns(GlyphSettings& /*settings*/) { return nullptr; }
    // Where the line being painted starts (twips): its anti-aliased runs are fitted from there, as
    // they were measured.
    virtual int32_t lineOrigin() const { return 0; }
};

} // namespace text
