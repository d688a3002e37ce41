#include "text/device/PlatformHooks.h"

#include "fonts/layout/FallbackFontRegistry.h"
#include "text/device/DeviceTextField.h"

namespace text {

bool usesEmbeddedFonts(const DeviceTextField& field)
{
    return field.usesEmbeddedFonts();
}

bool needsDeviceTextScope(bool first, bool second, const DeviceBitmap*)
{
    return first || second;
}

bool registerPlatformFallbacks(fonts::FallbackFontRegistry* registry)
{
    fonts::EngineError error = 0;
    fonts::registerDefaultFallbacks(registry, &error);
    return error == 0;
}

} // namespace text
