#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "player/core/SensorEventSource.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of a sensor (Accelerometer, Geolocation): whether the device offers it.
class SensorClass : public vm::ClassClosure {
public:
    explicit SensorClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    bool accelerometerSupported() const;
    bool geolocationSupported() const;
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
    // True while no source of the kind can be had.
    bool muted();
    // ArgumentError 1508 ("interval") for a negative interval; otherwise whole milliseconds, at
    // least the minimum, pace this object's polling and its source.
    void setRequestedUpdateInterval(double interval);

    void listenerAdded(vm::String* type) override;
    void listenerRemoved(vm::String* type) override;
    void handReading(const player::SensorEventInfo& reading) override;

private:
    enum class Kind : uint8_t { unknown, accelerometer, geolocation };
    Kind kind();
    // The device's source of this object's kind, asked for once it is needed.
    player::SensorEventSource* ensureSource();
    void startUpdateTimer();

    double basePlayerTime_ = 0;
    double baseReadingTime_ = 0;
    int32_t statusListeners_ = 0;
    int32_t otherListeners_ = 0;
    bool firstReading_ = true;
    Kind kind_ = Kind::unknown;
};

} // namespace api
