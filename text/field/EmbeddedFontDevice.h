#pragma once

#include "display/FontLayout.h"
#include "text/device/EDevice.h"

#include <cstdint>
#include <map>

namespace player {
struct ScriptPlayerHandle;
}

namespace display {
class SCharacter;
class ScriptPlayer;
struct EditTextPicture;
}

namespace text {

// The device of a text field that shows a movie's embedded fonts: a format resolves by name and
// style to a font character as EDevice::matchEmbeddedFont finds it (the movie's, or one another
// movie of the player's chain lends; a malformed one is bad content of the player), runs are measured with the font's advance table and
// drawn as glyph outlines into the picture the field is painted into; runs the anti-aliasing engine
// draws are measured and placed with its fitted advances instead. Fonts without a layout table
// measure and draw nothing. Lengths and positions are twips of the field.
class EmbeddedFontDevice final : public EDevice
{
public:
    EmbeddedFontDevice(DeviceTextField* owner, display::ScriptPlayer* movie);
    ~EmbeddedFontDevice() override;

    void release() override { delete this; }
    void deviceLine(int32_t, int32_t, int32_t, int32_t, uint32_t, bool) override {}
    int32_t deviceMeasureRun(const EChar* chars, int32_t count, int32_t contentVersion, float* lineHeight) override;
    // The glyphs of the run with their baseline origin at (x, y), into the picture being painted.
    void deviceDrawRun(const EChar* chars, int32_t count, uint32_t color, int32_t contentVersion, int32_t x,
                       int32_t y) override;
    void deviceFillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
    void deviceFontMetrics(int32_t* ascent, int32_t* descent, int32_t* size) override;
    void ensureMetrics(int32_t) override {}
    bool formatKerning() const override { return false; }
    int32_t letterSpacing() const override { return letterSpacing_; }
    int32_t fontSize() const override { return height_; }
    void setFormat(const ECharFormat& format, int32_t contentVersion) override;
    void deviceClipRect(int32_t, int32_t, int32_t, int32_t) override {}
    void beginDevicePass(DeviceBitmap*) override {}
    void endDraw() override { endPass(); }
    const display::SCharacter* embeddedFont(int32_t* codeTableOffset) override;
    std::vector<uint16_t> mapGlyphs(const EChar* chars, int32_t count) override;

    // Where deviceDrawRun puts its glyphs; null outside a paint.
    void setPicture(display::EditTextPicture* picture) { picture_ = picture; }
    // The font character the current format resolved to, or null.
    const display::SCharacter* currentFont() const { return font_; }

private:
    using Layout = display::FontLayout;
    // A font's tables, with the counted handle of the movie that lent it when that is not the
    // field's own: its characters go when it does, and an address reused after that must not
    // find the old tables.
    struct KnownFont
    {
        Layout layout;
        player::ScriptPlayerHandle* lender = nullptr;
    };

    const Layout* layoutOf(const display::SCharacter* font);
    // The advance of the character in twips at the current height; glyph receives its index or -1.
    int32_t advanceOf(uint16_t code, int32_t& glyph) const;
    // The glyph of the character, or -1.
    int32_t glyphOf(uint16_t code) const;

    display::ScriptPlayer* movie_;
    display::EditTextPicture* picture_ = nullptr;
    void forgetUnloadedLenders();

    std::map<const display::SCharacter*, KnownFont> layouts_;
    // The format last made current, while formatValid_ says it still stands.
    const ECharFormat* currentFormat_ = nullptr;
    int32_t currentVersion_ = 0;
    const display::SCharacter* font_ = nullptr;
    const Layout* layout_ = nullptr;
    int32_t height_ = 240;
    int32_t letterSpacing_ = 0;
};

} // namespace text
