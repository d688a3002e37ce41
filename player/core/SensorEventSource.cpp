#include "player/core/SensorEventSource.h"

#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"

#include <algorithm>

namespace player {

namespace {
constexpr uint8_t kSettingUnset = 255;
}

SensorEventSource::SensorEventSource(CTGlobals* globals) : globals_(globals), info_(std::make_unique<SensorEventInfo>()) {}

SensorEventSource::~SensorEventSource()
{
    // Objects still listening must not reach a source that is gone.
    for (SensorObject* listener : listeners_)
        listener->source_ = nullptr;
}

void SensorEventSource::addListener(SensorObject* object)
{
    if (std::find(listeners_.begin(), listeners_.end(), object) != listeners_.end())
        return;
    listeners_.push_back(object);
    if (listeners_.size() == 1) {
        updateInterval();
        start();
    }
}

void SensorEventSource::removeListener(SensorObject* object)
{
    auto found = std::find(listeners_.begin(), listeners_.end(), object);
    if (found == listeners_.end())
        return;
    listeners_.erase(found);
    updateInterval();
    if (listeners_.empty())
        stop();
}

void SensorEventSource::updateInterval()
{
    double shortest = kDefaultIntervalMs;
    for (const SensorObject* listener : listeners_)
        shortest = std::min(shortest, listener->requestedIntervalMs);
    setInterval(shortest);
}

bool SensorEventSource::isMuted()
{
    const uint8_t setting = globals_ && globals_->config ? globals_->config->muteAccelerometer : kSettingUnset;
    if (setting != kSettingUnset)
        return setting != 0;
    return isUnsupported();
}

void SensorEventSource::setInterval(double milliseconds)
{
    intervalMs_ = milliseconds;
    applyInterval();
}

void SensorEventSource::takeReading(const SensorEventInfo& reading)
{
    *info_ = reading;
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
