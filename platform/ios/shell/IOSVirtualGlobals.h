#pragma once

#include "player/core/VirtualGlobals.h"

namespace platform {

// The platform services of the device: an accelerometer and location are always offered, the
// screen density is the device's.
class IOSVirtualGlobals final : public player::DefaultVirtualGlobals
{
public:
    explicit IOSVirtualGlobals(player::CTGlobals* globals) : DefaultVirtualGlobals(globals) {}

    bool accelerometerEnabled() const override { return true; }
    bool geolocationEnabled() const override { return true; }
    // Only the accelerometer source goes back; a location source stays until the globals go.
    void releaseSource(player::DeviceEventSource* source) override;
    int32_t screenDpi() const override;
    player::SensorEventSource* createAccelerometerSource() override;
    player::SensorEventSource* createGeolocationSource() override;

    // Installs a new one as the process globals' services object, before their first start.
    static void install(player::CTGlobals& globals);
};

} // namespace platform
