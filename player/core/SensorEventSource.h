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

// The latest reading of a sensor: NaN everywhere until the first one.
struct SensorEventInfo
{
    static constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    double timestamp = kUnset;
    double x = kUnset;
    double y = kUnset;
    double z = kUnset;
};

// A device sensor as script sees it: the platform keeps its latest reading here, and the
// script-side sensor objects that listen poll it with their own timers.
class SensorEventSource : public DeviceEventSource
{
public:
    static constexpr double kDefaultIntervalMs = 86400000;

    explicit SensorEventSource(CTGlobals* globals);
    ~SensorEventSource() override;

    // The first listener starts the device, the last one leaving stops it.
    virtual void addListener(SensorObject* object);
    virtual bool isMuted();
    virtual SensorEventInfo* eventInfo() { return info_.get(); }
    virtual void removeListener(SensorObject* object);
    virtual void setInterval(double milliseconds);
    // The shortest interval the listening objects ask for (a day when none does) goes to the device.
    void updateInterval();
    virtual void takeReading(const SensorEventInfo& reading);
    virtual void start() {}
    virtual void applyInterval() {}
    virtual int32_t deviceQuery() { return 0; }
    virtual bool isUnsupported() { return true; }
    virtual void stop() {}

    uint32_t listenerCount() const { return uint32_t(listeners_.size()); }
    double intervalMs() const { return intervalMs_; }
    CTGlobals* globals() const { return globals_; }

private:
    CTGlobals* globals_;
    std::vector<SensorObject*> listeners_;
    double intervalMs_ = kDefaultIntervalMs;
    std::unique_ptr<SensorEventInfo> info_;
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
