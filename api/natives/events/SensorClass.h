#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "player/core/SensorEventSource.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace player {
class VirtualGlobals;
}

namespace api {

// The class objects of the sensors: whether the device offers one. Only application content may
// make a sensor (SecurityError 3205).
class AccelerometerClass : public vm::ClassClosure {
public:
    explicit AccelerometerClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    bool isSupported() const;
};

class GeolocationClass : public vm::ClassClosure {
public:
    explicit GeolocationClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    bool isSupported() const;
};

// A sensor: a dispatcher over the device's source of its kind, which it joins for its first
// "update" or "status" listener and leaves with its last. While "update" listeners exist a player
// timer polls the source and hands each newer reading to script as an "update" event, timed on the
// player's clock from the first reading on.
class SensorObject : public EventDispatcherObject, public player::SensorObject {
public:
    static constexpr double kRequestedIntervalMs = 100;
    static constexpr double kMinimumIntervalMs = 15;

    SensorObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SensorObject() override;

    // --- natives ---
    // True while no source of the kind can be had, else the source's answer. The source is asked
    // for, not joined.
    bool muted();
    // ArgumentError 1508 ("interval") for a negative interval; otherwise whole milliseconds, at
    // least the minimum, pace this object's polling and its source.
    void setRequestedUpdateInterval(double interval);

    void listenerAdded(vm::String* type) override;
    void listenerRemoved(vm::String* type) override;
    void handReading(const player::SensorEventInfo& reading) override;
    void dispatchMutedStatus(bool muted) override;

protected:
    virtual void dispatchUpdateEvent(const player::SensorEventInfo& reading, double eventTime) = 0;
    // The device's source of this kind, or null.
    virtual player::SensorEventSource* createEventSource() = 0;
    virtual const char* mutedStatusCode(bool muted) const = 0;
    player::VirtualGlobals* deviceServices();

private:
    player::SensorEventSource* ensureSource();
    void startUpdateTimer();

    double basePlayerTime_ = 0;
    double baseReadingTime_ = 0;
    int32_t statusListeners_ = 0;
    int32_t otherListeners_ = 0;
    bool firstReading_ = true;
};

class AccelerometerObject final : public SensorObject {
public:
    using SensorObject::SensorObject;

protected:
    void dispatchUpdateEvent(const player::SensorEventInfo& reading, double eventTime) override;
    player::SensorEventSource* createEventSource() override;
    const char* mutedStatusCode(bool muted) const override { return muted ? "Accelerometer.Muted" : "Accelerometer.Unmuted"; }
};

class GeolocationObject final : public SensorObject {
public:
    using SensorObject::SensorObject;

protected:
    void dispatchUpdateEvent(const player::SensorEventInfo& reading, double eventTime) override;
    player::SensorEventSource* createEventSource() override;
    const char* mutedStatusCode(bool muted) const override { return muted ? "Geolocation.Muted" : "Geolocation.Unmuted"; }
};

} // namespace api
