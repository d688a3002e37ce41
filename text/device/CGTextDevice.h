#pragma once

#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fonts {
struct FontFace;
}

namespace platform::cg {
class Font;
class TextBitmapContext;
}

namespace platform::ui {
class Font;
}

namespace text {

class DeviceGlyphSink;
class DeviceTextPlayer;
class SurfaceUpdateBracket;
struct DeviceGlyph;
struct DeviceGlyphRunFont;
struct DeviceGlyphRunMatrix;

// The device that draws text fields with the platform's fonts: a format resolves to a UIFont and
// to the engine face of the same family; runs are measured and drawn with the engine's glyphs and
// advances (falling back, character by character, to the engine's fallback fonts), drawn through
// the target bitmap's CoreGraphics context.
class CGTextDevice final : public EDevice
{
public:
    CGTextDevice(DeviceTextField* owner, DeviceTextPlayer* player);
    ~CGTextDevice() override;

    void release() override { delete this; }
    void deviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool alternate) override
    {
        drawLine(x1, y1, x2, y2, color, alternate);
    }
    int32_t deviceMeasureRun(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight) override
    {
        return measureText(chars, count, contentVersion, lineHeight);
    }
    void deviceDrawRun(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x,
                       int32_t y) override
    {
        drawText(chars, count, color, contentVersion, x, y);
    }
    void deviceFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) override
    {
        fillRect(left, top, right, bottom, color);
    }
    void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override;
    void ensureMetrics(int32_t contentVersion) override { currentFormat_.ensureMetrics(*this, contentVersion); }
    const display::SCharacter* embeddedFont(int32_t* codeTableOffset) override
    {
        return findEmbeddedFont(currentFormat_, codeTableOffset);
    }
    std::vector<uint16_t> mapGlyphs(const EChar* chars, int32_t count) override
    {
        return glyphIndices(currentFormat_, chars, count);
    }
    const EmbeddedKerning* kerningPairs() override { return kerningTable(currentFormat_); }
    bool formatKerning() const override { return currentFormat_.flags & ECharFormat::kKerning; }
    int32_t letterSpacing() const override { return currentFormat_.letterSpacing; }
    int32_t fontSize() const override { return currentFormat_.size; }
    void setFormat(const ECharFormat& format, int32_t contentVersion) override { selectFormat(format, contentVersion); }
    void deviceClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        clipRect(left, top, right, bottom);
    }
    void beginDevicePass(DeviceBitmap* surface) override;
    void endDraw() override;
    DeviceTextPlayer* textPlayer() const override { return player_; }

    // Makes the format current: its point size, the player's last format, and in device mode its
    // UIFont and engine face.
    void selectFormat(const ECharFormat& format, int32_t contentVersion);
    // Width in points (truncated); lineHeight, when given, the UIFont's ascender + |descender|.
    // Without a platform font both are 0.
    int32_t measureText(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight);
    // The run with its baseline origin at (x, y) of the target; with a glyph sink its glyphs go
    // there instead.
    void drawText(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x, int32_t y);
    // Device mode strokes through the target's context; the other modes stroke with the software
    // rasterizer into the field's (alternate: the owner object's) edges.
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool alternate);
    void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
    // Device mode clips the target's context; the other modes clip the field's software drawing.
    void clipRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Glyphs of a text-engine line at their positions, through the run's matrix (twips to points,
    // y flipped) and the combined rotation of the line and the font. rasterScale is the sub-pixel
    // scale factor of the run's raster context; the bracket (optional) is opened under a clip.
    void drawGlyphRun(int32_t rasterScale, const DeviceGlyphRunMatrix& matrix, int32_t closeArgument,
                      const DeviceGlyphRunFont& font, uint32_t lineRotation, int32_t count, const DeviceGlyph* glyphs,
                      SurfaceUpdateBracket* bracket);
    // Lays out (and with a context draws, with a sink places) the run from the origin; the width
    // in points.
    int32_t showGlyphs(const EChar* chars, int32_t count, int32_t contentVersion,
                       platform::cg::TextBitmapContext* context, DeviceGlyphSink* sink = nullptr);
    // Runs drawn from now on go to the sink (null: to the target again).
    void setGlyphSink(DeviceGlyphSink* sink) { glyphSink_ = sink; }

    const ECharFormat& currentFormat() const { return currentFormat_; }
    const std::shared_ptr<const platform::ui::Font>& platformFont() const { return platformFont_; }
    fonts::FontFace* engineFont() const { return engineFont_; }
    double pointSize() const { return pointSize_; }

private:
    platform::cg::TextBitmapContext* targetContext() const;
    fonts::FontFace* findEngineFont();
    // The face's CoreGraphics font, opened once per face; null for faces not installed.
    const platform::cg::Font* cgFontOf(fonts::FontFace* face);

    ECharFormat currentFormat_;
    DeviceTextPlayer* player_;
    bool formatSelected_ = false;
    std::shared_ptr<const platform::ui::Font> platformFont_;
    fonts::FontFace* engineFont_ = nullptr;
    double pointSize_ = 0;
    DeviceGlyphSink* glyphSink_ = nullptr;
    std::vector<std::pair<fonts::FontFace*, std::unique_ptr<platform::cg::Font>>> cgFonts_;
};

// The locale the character fallback searches with: the first preferred language, "zh-Hans" as
// "zh-CN" and "zh-Hant" as "zh-TW" (ASCII case folded).
std::string fallbackLocaleFor(const std::vector<std::string>& preferredLanguages);

// The platform's font families, listed once on first use; with a destination, every family not
// beginning with "." is appended (at most 256 bytes, cut on a UTF-8 character boundary). Always true.
bool enumerateDeviceFonts(std::vector<std::string>* destination);

} // namespace text
