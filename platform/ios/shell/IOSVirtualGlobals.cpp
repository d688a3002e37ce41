#include "platform/ios/shell/IOSVirtualGlobals.h"

#include "platform/ios/shell/CTAccelerometerEventSource.h"
#include "platform/ios/shell/CTGeolocationEventSource.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/CTGlobals.h"

namespace platform {

void IOSVirtualGlobals::releaseSource(player::DeviceEventSource* source)
{
    if (!source || source != accelerometer_)
        return;
    accelerometer_ = nullptr;
    delete source;
}

int32_t IOSVirtualGlobals::screenDpi() const
{
    return CTPlayer::screenDpi();
}

player::SensorEventSource* IOSVirtualGlobals::createAccelerometerSource()
{
    return new CTAccelerometerEventSource(globals_);
}

player::SensorEventSource* IOSVirtualGlobals::createGeolocationSource()
{
    return new CTGeolocationEventSource(globals_);
}

void IOSVirtualGlobals::install(player::CTGlobals& globals)
{
    if (globals.virtualGlobals && globals.ownsVirtualGlobals)
        delete globals.virtualGlobals;
    globals.virtualGlobals = new IOSVirtualGlobals(&globals);
    globals.ownsVirtualGlobals = true;
}

} // namespace platform
