#include "api/natives/events/SensorClass.h"

#include "api/natives/media/ApplicationContentCheck.h"

#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/VirtualGlobals.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace api {

namespace {

player::CorePlayer& sensorPlayer(vm::VMCore* core)
{
    return static_cast<player::PlayerQvmCore*>(core)->player();
}

player::VirtualGlobals* deviceServicesOf(vm::VMCore* core)
{
    const player::CTGlobals* globals = sensorPlayer(core).globals();
    return globals ? globals->virtualGlobals : nullptr;
}

} // namespace

AccelerometerClass::AccelerometerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* AccelerometerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<AccelerometerClass>(classVTable);
}

vm::VMObject* AccelerometerClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<AccelerometerObject>(classObject);
}

bool AccelerometerClass::isSupported() const
{
    player::VirtualGlobals* services = deviceServicesOf(core());
    return services && services->accelerometerEnabled();
}

GeolocationClass::GeolocationClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* GeolocationClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<GeolocationClass>(classVTable);
}

vm::VMObject* GeolocationClass::createInstance(vm::ClassClosure* classObject)
{
    requireApplicationSandbox(static_cast<player::PlayerToplevel*>(classObject->toplevel()));
    return vm::allocateInstance<GeolocationObject>(classObject);
}

bool GeolocationClass::isSupported() const
{
    player::VirtualGlobals* services = deviceServicesOf(core());
    return services && services->geolocationEnabled();
}

SensorObject::SensorObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate), player::SensorObject(nullptr)
{
    requestedIntervalMs = kRequestedIntervalMs;
}

SensorObject::~SensorObject()
{
    detachTimer();
    if (player::SensorEventSource* listened = source(); listened && statusListeners_ + otherListeners_ > 0)
        listened->removeSensorObject(this);
}

player::VirtualGlobals* SensorObject::deviceServices()
{
    return deviceServicesOf(core());
}

player::SensorEventSource* SensorObject::ensureSource()
{
    if (!source())
        setSource(createEventSource());
    return source();
}

bool SensorObject::muted()
{
    // Only a registered object keeps its source: the globals may delete a source nobody is
    // registered with, and a kept pointer would outlive it.
    player::SensorEventSource* device = source() ? source() : createEventSource();
    return !device || device->isMuted();
}

void SensorObject::setRequestedUpdateInterval(double interval)
{
    if (interval < 0)
        toplevel()->throwArgumentError(1508, core()->internStringLatin1("interval"));
    // Truncated to whole milliseconds as an unsigned 32-bit value (NaN gives 0).
    const double whole = std::isnan(interval) ? 0 : std::min(std::trunc(interval), 4294967295.0);
    requestedIntervalMs = std::max(whole, kMinimumIntervalMs);
    detachTimer();
    if (otherListeners_ > 0)
        startUpdateTimer();
    if (player::SensorEventSource* device = source())
        device->updateInterval();
}

void SensorObject::startUpdateTimer()
{
    player::CorePlayer& player = sensorPlayer(core());
    auto* timer = new player::SensorUpdateTimer(&player, this, requestedIntervalMs);
    double id = 0;
    if (!player.intervals.addTimer(timer, id)) {
        detachTimer();
        delete timer;
    }
}

void SensorObject::listenerAdded(vm::String* type)
{
    const bool status = type == core()->internStringLatin1("status");
    const bool startTimer = !status && type == core()->internStringLatin1("update") && otherListeners_ == 0;
    player::SensorEventSource* device = ensureSource();
    if (device && statusListeners_ == 0 && otherListeners_ == 0)
        device->addSensorObject(this);
    ++(status ? statusListeners_ : otherListeners_);
    if (startTimer)
        startUpdateTimer();
}

void SensorObject::listenerRemoved(vm::String* type)
{
    player::SensorEventSource* device = source();
    if (!device)
        return;
    const bool status = type == core()->internStringLatin1("status");
    const bool stopTimer = !status && type == core()->internStringLatin1("update") && otherListeners_ == 1;
    --(status ? statusListeners_ : otherListeners_);
    if (stopTimer)
        detachTimer();
    if (statusListeners_ == 0 && otherListeners_ == 0) {
        device->removeSensorObject(this);
        setSource(nullptr);
    }
}

void SensorObject::handReading(const player::SensorEventInfo& reading)
{
    if (otherListeners_ == 0)
        return;
    // Script sees the readings on the player's clock, from the first one handed on.
    double eventTime;
    if (firstReading_) {
        firstReading_ = false;
        basePlayerTime_ = sensorPlayer(core()).clockMs();
        baseReadingTime_ = reading.timestamp;
        eventTime = basePlayerTime_;
    } else {
        eventTime = basePlayerTime_ + (reading.timestamp - baseReadingTime_);
    }
    dispatchUpdateEvent(reading, eventTime);
}

void SensorObject::dispatchMutedStatus(bool muted)
{
    vm::VMCore* vm = core();
    dispatchStatusEvent(vm->internStringLatin1("status"), false, false, vm->internStringLatin1(mutedStatusCode(muted)),
                        vm->internStringLatin1("status"));
}

void AccelerometerObject::dispatchUpdateEvent(const player::SensorEventInfo& reading, double eventTime)
{
    const auto& acceleration = static_cast<const player::AccelerometerEventInfo&>(reading);
    dispatchAccelerometerEvent(eventTime, acceleration.x, acceleration.y, acceleration.z);
}

player::SensorEventSource* AccelerometerObject::createEventSource()
{
    player::VirtualGlobals* services = deviceServices();
    return services ? services->accelerometerSource() : nullptr;
}

void GeolocationObject::dispatchUpdateEvent(const player::SensorEventInfo& reading, double eventTime)
{
    const auto& fix = static_cast<const player::GeolocationEventInfo&>(reading);
    dispatchGeolocationEvent(eventTime, fix.latitude, fix.longitude, fix.altitude, fix.horizontalAccuracy, fix.verticalAccuracy,
                             fix.speed, fix.heading);
}

player::SensorEventSource* GeolocationObject::createEventSource()
{
    player::VirtualGlobals* services = deviceServices();
    return services ? services->geolocationSource() : nullptr;
}

} // namespace api
