#include "player/core/VirtualGlobals.h"

#include "player/core/CTGlobals.h"
#include "player/core/SensorEventSource.h"

namespace player {

DefaultVirtualGlobals::~DefaultVirtualGlobals()
{
    delete accelerometer_;
    delete geolocation_;
    delete[] listRecord_;
}

void DefaultVirtualGlobals::releaseSource(DeviceEventSource* source)
{
    if (!source)
        return;
    if (source == accelerometer_)
        accelerometer_ = nullptr;
    else if (source == geolocation_)
        geolocation_ = nullptr;
    delete source;
}

int32_t DefaultVirtualGlobals::screenDpi() const
{
    return globals_ ? globals_->screenDpi : CTGlobals::kDefaultScreenDpi;
}

void DefaultVirtualGlobals::setScreenDpi(int32_t dpi)
{
    if (globals_)
        globals_->screenDpi = dpi;
}

SensorEventSource* DefaultVirtualGlobals::createAccelerometerSource()
{
    return new AccelerometerEventSource(globals_);
}

SensorEventSource* DefaultVirtualGlobals::createGeolocationSource()
{
    return new GeolocationEventSource(globals_);
}

SensorEventSource* DefaultVirtualGlobals::accelerometerSource()
{
    if (!accelerometer_ && accelerometerEnabled())
        accelerometer_ = createAccelerometerSource();
    return accelerometer_;
}

SensorEventSource* DefaultVirtualGlobals::geolocationSource()
{
    if (!geolocation_ && geolocationEnabled())
        geolocation_ = createGeolocationSource();
    return geolocation_;
}

void** DefaultVirtualGlobals::listRecord()
{
    if (!listRecord_)
        listRecord_ = new void*[kListRecordSlots]();
    return listRecord_;
}

} // namespace player
