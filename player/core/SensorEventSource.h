#pragma once

#include "player/core/TimerRecord.h"
#include "player/core/VirtualGlobals.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace player {

class CTGlobals;
class SensorObject;

// The latest reading of a sensor, shared by every object listening to its source: NaN everywhere
// until the first one, so that nothing is delivered before it.
struct SensorEventInfo
{
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    virtual ~SensorEventInfo() = default;
    // Every field NaN again.
    virtual void reset() = 0;
    // Every field of another record of the same kind.
    virtual void copy(const SensorEventInfo& other) = 0;

    double timestamp = kUnset;
};

struct AccelerometerEventInfo final : SensorEventInfo
{
    void reset() override { *this = AccelerometerEventInfo(); }
    void copy(const SensorEventInfo& other) override { *this = static_cast<const AccelerometerEventInfo&>(other); }

    double x = kUnset;
    double y = kUnset;
    double z = kUnset;
};

// In the units the platform reports them; heading is the true heading.
struct GeolocationEventInfo final : SensorEventInfo
{
    void reset() override { *this = GeolocationEventInfo(); }
    void copy(const SensorEventInfo& other) override { *this = static_cast<const GeolocationEventInfo&>(other); }

    double latitude = kUnset;
    double longitude = kUnset;
    double altitude = kUnset;
    double horizontalAccuracy = kUnset;
    double verticalAccuracy = kUnset;
    double speed = kUnset;
    double heading = kUnset;
};

// A device sensor as script sees it: the platform keeps its latest reading here, and the
// script-side sensor objects registered with it poll it with their own timers.
class SensorEventSource : public DeviceEventSource
{
public:
    static constexpr double kDefaultIntervalMs = 86400000;

    SensorEventSource(CTGlobals* globals, std::unique_ptr<SensorEventInfo> info);
    ~SensorEventSource() override;

    // The first object starts the device; the last one leaving stops it and hands the source to
    // the globals' release hook.
    virtual void addSensorObject(SensorObject* object);
    virtual bool isMuted() { return isMutedByConfiguration() || isMutedByPlatform(); }
    virtual SensorEventInfo* eventInfo() { return info_.get(); }
    virtual void removeSensorObject(SensorObject* object);
    // The shortest interval the registered objects ask for (a day when none does) goes to the device.
    virtual void updateInterval();
    virtual void copyEventInfo(const SensorEventInfo& reading) { info_->copy(reading); }
    virtual void startUpdating() {}
    virtual void applyInterval() {}
    virtual bool isMutedByConfiguration() { return false; }
    virtual bool isMutedByPlatform() = 0;
    virtual void stopUpdating() {}

    uint32_t listenerCount() const { return uint32_t(objects_.size()); }
    const std::vector<SensorObject*>& objects() const { return objects_; }
    double intervalMs() const { return intervalMs_; }
    CTGlobals* globals() const { return globals_; }

private:
    CTGlobals* globals_;
    std::vector<SensorObject*> objects_;
    double intervalMs_ = kDefaultIntervalMs;
    std::unique_ptr<SensorEventInfo> info_;
};

// The accelerometer of a device without its own: muted by the configuration's setting, and while
// the device offers none.
class AccelerometerEventSource : public SensorEventSource
{
public:
    explicit AccelerometerEventSource(CTGlobals* globals);
    bool isMutedByConfiguration() override;
    bool isMutedByPlatform() override;
};

// The generic location source: muted while the device offers no location.
class GeolocationEventSource : public SensorEventSource
{
public:
    explicit GeolocationEventSource(CTGlobals* globals);
    bool isMutedByPlatform() override;
};

class SensorUpdateTimer;

// The native half of a script-side sensor object: what it listens to and the last reading it
// handed on to script.
class SensorObject
{
public:
    explicit SensorObject(SensorEventSource* source) : source_(source) {}
    // Inline: script-side classes derive from it in layers built with type information.
    virtual ~SensorObject() { detachTimer(); }
    SensorObject(const SensorObject&) = delete;
    SensorObject& operator=(const SensorObject&) = delete;

    // Called by the update timer with a reading newer than the last one handed on.
    virtual void handReading(const SensorEventInfo& reading) = 0;
    // The source's access was allowed (false) or denied (true), or asked again: a "status" event.
    virtual void dispatchMutedStatus(bool) {}

    SensorEventSource* source() const { return source_; }
    SensorUpdateTimer* timer() const { return timer_; }
    double lastTimestamp = -std::numeric_limits<double>::infinity();
    // The update period the object asks of its source, in ms.
    double requestedIntervalMs = SensorEventSource::kDefaultIntervalMs;

protected:
    void setSource(SensorEventSource* source) { source_ = source; }
    // Cancels the running update timer, if any.
    void detachTimer();

private:
    friend class SensorEventSource;
    friend class SensorUpdateTimer;

    SensorEventSource* source_;
    SensorUpdateTimer* timer_ = nullptr;
};

// A sensor object's polling timer: each firing hands on the source's reading when it is newer
// than the last one handed on and the sensor is not muted, so readings replaced between two
// firings never reach script.
class SensorUpdateTimer final : public TimerRecord
{
public:
    SensorUpdateTimer(CorePlayer* player, SensorObject* object, double intervalMs);
    ~SensorUpdateTimer() override;

    void fire() override;
    SensorObject* object() const { return object_; }

private:
    friend class SensorObject;
    SensorObject* object_;
};

} // namespace player
