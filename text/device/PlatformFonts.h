#pragma once

#include <cstdint>
#include <memory>

namespace platform::ui {
class Font;
}

namespace text {

class DeviceTextPlayer;

using PlatformFont = std::shared_ptr<const platform::ui::Font>;

// Style bits of platform fonts and the player's font cache (not the format flags).
enum PlatformFontStyle : uint32_t { kStyleItalic = 0x1, kStyleBold = 0x2 };
uint32_t platformStyleOf(uint32_t formatFlags);

// The UIFont of a family in a style: the family's PostScript name at the size, else the system
// font of the size. Null for a name that is not valid UTF-8.
PlatformFont makePlatformFont(const char* family, uint32_t style, float size);
// The player's cached font for exactly this name, size and style, else makePlatformFont (cached
// when a font was made). Null when neither gave a font.
PlatformFont tryPlatformFont(DeviceTextPlayer* player, const char* family, uint32_t style, float size);
bool isValidUtf8(const char* text);

// Answers the movie's font-definition reader whether the platform has a font of a name: it has
// one for every valid UTF-8 name, the system font standing in for unknown ones.
class FontAvailabilityChecker
{
public:
    void release() { delete this; }
    bool isFontAvailable(const char* name) const;
};

} // namespace text
