#pragma once

namespace display {
class SCharacter;
}

namespace fonts {
struct FallbackFontRegistry;
}

namespace text {

class DeviceBitmap;
class DeviceTextField;

// Small answers the renderers and the engine host ask of the platform.
bool usesEmbeddedFonts(const DeviceTextField& field);
// Device text needs a draw scope when either device-text flag of the display list is set.
bool needsDeviceTextScope(bool first, bool second, const DeviceBitmap* bitmap);
// The font character to draw with: the one given.
inline display::SCharacter* mapFontCharacter(display::SCharacter* font, const char*)
{
    return font;
}
// The fallback lists of this platform: the engine's built-in ones. False when registering failed.
bool registerPlatformFallbacks(fonts::FallbackFontRegistry* registry);

} // namespace text
