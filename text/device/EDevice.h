#pragma once

#include "display/Geometry.h"
#include "display/render/EdgeBuilder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace display {
class GlyphCoverageEngine;
class SCharacter;
class ScriptPlayer;
class Stroker;
struct RColor;
}

namespace text {

class DeviceBitmap;
class DeviceRaster;
class DeviceTextCache;
class DeviceTextField;
class DeviceTextPlayer;
class DeviceTextRenderer;
class ECharFormat;
struct EChar;
struct GlyphSettings;

// The device through which a text field measures and draws runs of characters, rectangles and
// lines. A drawing pass runs in device mode (the platform's fonts, drawn by a subclass) or in
// embedded mode (the movie's glyph outlines). The base holds the pass, runs measured with
// embedded fonts, runs sent to the GPU renderer's device-text cache, the software rasterizer's
// fills and strokers of the field, and the text copies that the cache keys by.
class EDevice
{
public:
    enum Mode : int32_t { kIdle = 0, kDeviceFonts = 1, kEmbeddedFonts = 2 };
    static constexpr uint16_t kNoGlyph = 0xFFFF;
    // Kerning adjustments in font units, keyed by first code × 65536 + second code.
    using EmbeddedKerning = std::unordered_map<uint32_t, int16_t>;

    explicit EDevice(DeviceTextField* owner);
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;

    virtual void release() = 0;
    // a / b truncated; b = 0 gives 0, b = -1 gives -a.
    virtual int32_t divide(int32_t a, int32_t b) const;
    virtual bool kerningOn() const { return formatKerning(); }
    // Destroys the device-text cache.
    virtual ~EDevice();
    virtual void deviceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool alternate) = 0;
    // The run's width in points; lineHeight (when given) receives the line height.
    virtual int32_t deviceMeasureRun(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight) = 0;
    virtual void deviceDrawRun(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x,
                               int32_t y) = 0;
    virtual void deviceFillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) = 0;
    virtual void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) = 0;
    virtual void ensureMetrics(int32_t contentVersion) = 0;
    // The embedded font of the current format and its code-table offset; null without one (as a
    // device that keeps no format has).
    virtual const display::SCharacter* embeddedFont(int32_t* /*codeTableOffset*/) { return nullptr; }
    // The current format's glyph indices of the run (empty without a font).
    virtual std::vector<uint16_t> mapGlyphs(const EChar* /*chars*/, int32_t /*count*/) { return {}; }
    virtual const EmbeddedKerning* kerningPairs() { return nullptr; }
    virtual bool formatKerning() const = 0;
    virtual int32_t letterSpacing() const = 0;
    virtual int32_t fontSize() const = 0;
    virtual void setFormatAlias(const ECharFormat& format, int32_t contentVersion)
    {
        setFormat(format, contentVersion);
    }
    virtual void setFormat(const ECharFormat& format, int32_t contentVersion) = 0;
    virtual void deviceClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void beginDevicePass(DeviceBitmap* surface) = 0;
    virtual void endDraw() = 0;

    // The player of the device-text cache; none in the base.
    virtual DeviceTextPlayer* textPlayer() const { return nullptr; }

    // Opens a pass (nested passes only count): the target and clip are taken when given; the
    // outermost begin picks the mode.
    void beginDraw(DeviceBitmap* target, const display::SRECT* clip);
    // True when this end closes the outermost pass.
    bool endPass();
    void resetPass();
    // The current format's metrics in the pass's mode (device mode: the subclass's).
    void fontMetrics(int32_t* ascent, int32_t* descent, int32_t* third);

    // The run's width in twips (device mode: the subclass's measure). nextChar is the code after
    // the run, for kerning; kerning (when given) receives the last character's adjustment. With
    // settings and an engine that can draw the font, the width is kept in fractions of a twip and,
    // in the settings' mode 1, each visible glyph's advance is what the engine's fitting of it at
    // pen x + the width so far makes of it.
    double measureRun(const EChar* chars, uint32_t nextChar, int32_t count, int32_t* kerning,
                      GlyphSettings* settings = nullptr, display::GlyphCoverageEngine* engine = nullptr, int32_t x = 0);
    // Device mode: through the GPU renderer's device-text cache (made on first use) when the
    // field's object has a renderer, else the subclass draws it. Embedded mode: the glyphs'
    // outlines filled into the field's edges of the software rasterizer.
    void drawRun(const EChar* chars, int32_t count, uint32_t color, int32_t x, int32_t y);
    // Clips what the GPU renderer draws for the field (twips). Device mode only keeps the clip:
    // runs are cut to it and the first line of the pass pushes it. Embedded mode pushes it through
    // the field's matrix: a rectangle clip in device pixels, or a shape clip when the matrix turns
    // or skews it and the renderer clips by more than bounds.
    void pushClip(const display::SRECT& rect);
    // Pops the shape clip and then the rectangle clip that were pushed.
    void popClip();
    // A line of the width and colour on the GPU renderer; one-pixel lines of device mode fall on
    // pixel centres.
    void drawLine(double width, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
    void drawBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t borderColor,
                 uint32_t backgroundColor, bool border, bool background);

    // The software rasterizer's solid fill of the colour (through the field's transform) in the
    // list: an equal one is reused, else one is made at its head; null when the object does not draw.
    display::RColor* solidFillFor(uint32_t color, display::RColor*& list);
    // Strokers over the field's and the owner object's edge lists, made once; null without a raster.
    display::Stroker* borderStroker();
    display::Stroker* outlineStroker();

    // The embedded font a field of the movie finds under a name and style: the one exported under
    // the name (aliases followed), else the movie's own, else the first of another movie of the
    // player's chain. Only a font with glyph outlines and a layout counts; malformed when its code
    // table lies outside its data, which finds none. fallback lets the movies try other styles.
    struct EmbeddedFontMatch
    {
        const display::SCharacter* font = nullptr;
        int32_t codeTableOffset = 0;
        bool malformed = false;
    };
    static EmbeddedFontMatch matchEmbeddedFont(display::ScriptPlayer& movie, const std::string& name, uint32_t style,
                                               bool fallback);
    // The format's embedded font for the field's movie, as matchEmbeddedFont finds it without
    // fallback; a malformed one is reported as bad content. codeTableOffset receives where the code
    // table starts.
    const display::SCharacter* findEmbeddedFont(const ECharFormat& format, int32_t* codeTableOffset);
    // The glyph of a code by binary search of the sorted code table; kNoGlyph when missing.
    static uint16_t glyphIndex(const display::SCharacter* font, int32_t codeTableOffset, uint32_t code);
    std::vector<uint16_t> glyphIndices(const ECharFormat& format, const EChar* chars, int32_t count);
    const EmbeddedKerning* kerningTable(const ECharFormat& format);

    // The run as bytes: for content before version 6 one byte a code below 256 and two (high
    // first) for others; from version 6 UTF-8.
    static std::string runToText(const EChar* chars, int32_t count, int32_t contentVersion);
    static std::u16string runToUtf16(const EChar* chars, int32_t count);
    static bool isAscii(const EChar* chars, int32_t count);

    // The cache made for this device by the GPU renderer's text path, or null.
    DeviceTextCache* deviceText() const { return deviceText_; }
    void setDeviceText(DeviceTextCache* cache) { deviceText_ = cache; }
    // Forgets the cache's current font record (the format is being re-measured).
    void resetDeviceText();
    // The cache is gone: the next device-mode run on a GPU renderer makes a new one.
    void forgetDeviceText() { deviceText_ = nullptr; }

    DeviceTextField* owner() const { return owner_; }
    Mode mode() const { return mode_; }
    DeviceBitmap* target() const { return target_; }
    // Binds another bitmap for the pass (the device-text cache draws into its scratch bitmap).
    void setTarget(DeviceBitmap* target) { target_ = target; }
    const display::SRECT& targetClip() const { return targetClip_; }

protected:
    // A stroker with the edge builder it feeds.
    struct OutlineStroker
    {
        display::EdgeBuilder builder;
        std::unique_ptr<display::Stroker> stroker;
    };

    int32_t contentVersion() const;
    DeviceRaster* raster() const;
    DeviceTextRenderer* gpuRenderer() const;
    // What primitives on the GPU renderer are drawn through: the field's matrix in embedded mode,
    // else a scale by the raster scale factor.
    display::MATRIX primitiveMatrix() const;
    display::Stroker* strokerOver(std::unique_ptr<OutlineStroker>& slot, display::REdge*& edges);
    // The rectangle (twips) as a closed outline in the field's edges, filled with the colour.
    void addRectOutline(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
    // A path of points (twips) through the field's device matrix into the stroker, in the colour's
    // solid fill; nothing without a fill.
    void strokeOutline(display::Stroker& stroker, const display::SPOINT* points, int32_t count, bool closed,
                       uint32_t color);

    // The 16-bit values of an embedded font's layout after its code table: ascent, descent,
    // leading, then one advance a glyph. 0 beyond the font's data.
    enum LayoutValue : int32_t { kLayoutAscent = 0, kLayoutDescent = 1, kLayoutAdvances = 3 };
    static uint16_t layoutValue(const display::SCharacter& font, int32_t codeTableOffset, int32_t index);
    // Font units per em: 20480 for a font defined by tag 75, else 1024.
    static int64_t emUnits(const display::SCharacter& font);
    // A run in the current format's embedded font with what its advances depend on: em units, size
    // (twips), kerning and letter spacing from version 8, advances snapped to whole pixels from
    // version 7 in pixel-aligned fonts.
    struct EmbeddedRun
    {
        const display::SCharacter* font = nullptr;
        int32_t tableOffset = 0;
        std::vector<uint16_t> glyphs;
        const EChar* chars = nullptr;
        int32_t count = 0;
        uint32_t nextChar = 0;
        int64_t em = 1024;
        int64_t size = 0;
        const EmbeddedKerning* kerning = nullptr;
        int32_t spacing = 0;
        bool snap = false;

        // The kerning adjustment (font units) of character i with the code after it.
        int32_t adjustment(int32_t i) const;
        // Character i's advance with its kerning adjustment, in font units.
        int64_t advance(int32_t i) const;
        // Twips the pen moves past character i; nothing for a glyph the font lacks.
        int64_t step(int32_t i) const;
    };
    // No font in the run when the format has none or its glyphs cannot be had.
    EmbeddedRun embeddedRun(const EChar* chars, int32_t count, uint32_t nextChar);
    // The anti-aliased width of the run; steps (when given) receives each character's pen step, unsnapped.
    static double antiAliasedWidth(const EmbeddedRun& run, GlyphSettings& settings, display::GlyphCoverageEngine& engine,
                                   int32_t x, std::vector<double>* steps = nullptr);
    // The pen steps of the run as the engine places it from pen x (twips): each character's letter
    // spacing and advance, fitted as measuring fits it; empty when the engine cannot draw the font.
    std::vector<double> antiAliasedSteps(const EChar* chars, int32_t count, uint32_t nextChar, GlyphSettings& settings,
                                         display::GlyphCoverageEngine& engine, int32_t x);
    // Where the font's code table starts; false for a font without glyph outlines or layout, or
    // whose offset table lies outside its data.
    static bool codeTableOffsetOf(const display::SCharacter& font, int32_t* codeTableOffset);
    void drawEmbeddedRun(const EChar* chars, int32_t count, uint32_t color, int32_t x, int32_t y);

    DeviceTextField* owner_;
    DeviceBitmap* target_ = nullptr;
    display::SRECT targetClip_;
    Mode mode_ = kIdle;
    bool formatValid_ = false;
    int32_t passDepth_ = 0;
    DeviceTextCache* deviceText_ = nullptr;
    display::SRECT deviceClip_;
    bool shapeClipPushed_ = false;
    bool rectClipPushed_ = false;
    std::unique_ptr<OutlineStroker> outlineStroker_;
    std::unique_ptr<OutlineStroker> borderStroker_;
};

} // namespace text
