#pragma once

#include "text/device/ECharFormat.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fonts {
struct FontFace;
}

namespace platform::ui {
class Font;
}

namespace text {

class TextEngineContext;

// The player's share of device text: the four most recently used UIFonts with the engine face of
// each, and a copy of the last selected format. The platform player derives from it and answers
// what the device asks of the player.
class DeviceTextPlayer
{
public:
    using PlatformFont = std::shared_ptr<const platform::ui::Font>;
    static constexpr int32_t kCachedFonts = 4;

    virtual ~DeviceTextPlayer();

    // CorePlayer::isSwf8OrLater: version 8 rules, floating-point device-font sizing.
    virtual bool isSwf8OrLater() const = 0;
    // The sub-pixel scale factor of the main display list's raster context (1 or more).
    virtual int32_t mainRasterScale() const = 0;
    // The active application descriptor's render mode is "gpu".
    virtual bool rendersWithGpu() const = 0;
    // The font engine's host context of the player's root movie; null when it cannot be made.
    virtual TextEngineContext* textEngineContext() = 0;

    // The font cached for exactly this family name, size and style, moved to the front; or null.
    PlatformFont findCachedFont(const std::string& family, float size, uint32_t style);
    // At the front; a full cache drops its last entry.
    void cacheFont(const PlatformFont& font, const std::string& family, float size, uint32_t style);
    // The engine face stored for the cached font, or null.
    fonts::FontFace* findEngineFont(const platform::ui::Font* font, uint32_t style, float size) const;
    void setEngineFont(const platform::ui::Font* font, uint32_t style, float size, fonts::FontFace* face);

    void setLastFormat(const ECharFormat& format);
    // Null until a format was selected.
    const ECharFormat* lastFormat() const { return lastFormat_.get(); }

private:
    struct CacheItem
    {
        PlatformFont font;
        std::string family;
        float size = 0;
        uint32_t style = 0;
        fonts::FontFace* engineFont = nullptr;
    };

    // The entry of the font, or -1.
    int32_t indexOf(const platform::ui::Font* font, uint32_t style, float size) const;

    CacheItem items_[kCachedFonts];
    int32_t count_ = 0;
    std::unique_ptr<ECharFormat> lastFormat_;
};

} // namespace text
