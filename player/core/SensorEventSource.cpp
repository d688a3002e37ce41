#include "player/core/SensorEventSource.h"

#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/VirtualGlobals.h"

#include <algorithm>

namespace player {

namespace {
constexpr uint8_t kSettingUnset = 255;
constexpr size_t kInitialObjects = 128;
} // namespace

SensorEventSource::SensorEventSource(CTGlobals* globals, std::unique_ptr<SensorEventInfo> info)
    : globals_(globals), info_(std::move(info))
{
    // Room for the usual number of objects up front: registering never allocates.
    objects_.reserve(kInitialObjects);
}

SensorEventSource::~SensorEventSource()
{
    // Objects still registered must not reach a source that is gone.
    for (SensorObject* object : objects_)
        object->source_ = nullptr;
}

void SensorEventSource::addSensorObject(SensorObject* object)
{
    objects_.push_back(object);
    if (objects_.size() == 1) {
        updateInterval();
        startUpdating();
    }
}

void SensorEventSource::removeSensorObject(SensorObject* object)
{
    auto found = std::find(objects_.begin(), objects_.end(), object);
    if (found == objects_.end())
        return;
    objects_.erase(found);
    updateInterval();
    if (!objects_.empty())
        return;
    stopUpdating();
    if (globals_ && globals_->virtualGlobals)
        globals_->virtualGlobals->releaseSource(this);
}

void SensorEventSource::updateInterval()
{
    double shortest = kDefaultIntervalMs;
    for (const SensorObject* object : objects_)
        shortest = std::min(shortest, object->requestedIntervalMs);
    intervalMs_ = shortest;
    applyInterval();
}

AccelerometerEventSource::AccelerometerEventSource(CTGlobals* globals)
    : SensorEventSource(globals, std::make_unique<AccelerometerEventInfo>())
{
}

bool AccelerometerEventSource::isMutedByConfiguration()
{
    return globals() && globals()->config && globals()->config->muteAccelerometer != kSettingUnset
        && globals()->config->muteAccelerometer != 0;
}

bool AccelerometerEventSource::isMutedByPlatform()
{
    return !(globals() && globals()->virtualGlobals && globals()->virtualGlobals->accelerometerEnabled());
}

GeolocationEventSource::GeolocationEventSource(CTGlobals* globals)
    : SensorEventSource(globals, std::make_unique<GeolocationEventInfo>())
{
}

bool GeolocationEventSource::isMutedByPlatform()
{
    return !(globals() && globals()->virtualGlobals && globals()->virtualGlobals->geolocationEnabled());
}

void SensorObject::detachTimer()
{
    if (timer_) {
        timer_->object_ = nullptr;
        timer_->kill();
    }
    // The manager deletes the dead record later; a second stop must not reach it.
    timer_ = nullptr;
}

SensorUpdateTimer::SensorUpdateTimer(CorePlayer* player, SensorObject* object, double intervalMs)
    : TimerRecord(true, player, nullptr, intervalMs), object_(object)
{
    object->timer_ = this;
}

SensorUpdateTimer::~SensorUpdateTimer()
{
    if (object_)
        object_->timer_ = nullptr;
    object_ = nullptr;
}

void SensorUpdateTimer::fire()
{
    if (!object_)
        return;
    SensorEventSource* source = object_->source();
    const SensorEventInfo* reading = source ? source->eventInfo() : nullptr;
    // NaN (no reading yet) is never newer.
    if (!reading || !(reading->timestamp > object_->lastTimestamp) || source->isMuted())
        return;
    object_->lastTimestamp = reading->timestamp;
    object_->handReading(*reading);
}

} // namespace player
