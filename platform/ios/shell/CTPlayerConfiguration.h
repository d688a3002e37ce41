#pragma once

#include <cstdint>

namespace platform {

// The player's configuration as the device and the active descriptor give it.
class CTPlayerConfiguration
{
public:
    // The player's rendering engines.
    static constexpr int32_t kEngineCpu = 1;
    static constexpr int32_t kEngineGpu = 3;
    static constexpr int32_t kEngineDirect = 4;
    static constexpr const char* kAccelerometerMutedKey = "QLIsAccelerometerMuted";
    static constexpr const char* kCoreSurfaceEnabledKey = "QLIsCoreSurfaceEnabled";

    static int32_t displayQuality() { return 1; }
    // The pixel format index of the software screen surface.
    static int32_t pixelFormat() { return 2; }
    // The user defaults of those keys.
    static bool isAccelerometerMuted();
    static bool isCoreSurfaceEnabled();
    // The descriptor's render mode: "direct" 4, "gpu" 3, anything else 1.
    static int32_t renderingEngineType();
    // The descriptor's texture upload tracking, 0 or 1.
    static int32_t textureUploadTracking();
};

} // namespace platform
