#include "api/natives/events/SensorClass.h"

#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/VirtualGlobals.h"
#include "player/core/script/PlayerQvmCore.h"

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

player::VirtualGlobals* deviceServices(vm::VMCore* core)
{
    const player::CTGlobals* globals = sensorPlayer(core).globals();
    return globals ? globals->virtualGlobals : nullptr;
}

} // namespace

SensorClass::SensorClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SensorClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SensorClass>(classVTable);
}

vm::VMObject* SensorClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SensorObject>(classObject);
}

bool SensorClass::accelerometerSupported() const
{
    player::VirtualGlobals* services = deviceServices(core());
    return services && services->accelerometerEnabled();
}

bool SensorClass::geolocationSupported() const
{
    player::VirtualGlobals* services = deviceServices(core());
    return services && services->geolocationEnabled();
}

SensorObject::SensorObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate), player::SensorObject(nullptr)
{
    requestedIntervalMs = kRequestedIntervalMs;
}

SensorObject::~SensorObject()
{
    // The source keeps a plain list of its listeners.
    if (player::SensorEventSource* listened = source(); listened && statusListeners_ + otherListeners_ > 0)
        listened->removeListener(this);
}

SensorObject::Kind SensorObject::kind()
{
    if (kind_ == Kind::unknown)
        kind_ = isInstanceOfClassNamed(this, "skellan.sensors.Accelerometer") ? Kind::accelerometer : Kind::geolocation;
    return kind_;
}

player::SensorEventSource* SensorObject::ensureSource()
{
    if (!source()) {
        if (player::VirtualGlobals* services = deviceServices(core()))
            setSource(kind() == Kind::accelerometer ? services->accelerometerSource() : services->geolocationSource());
    }
    return source();
}

bool SensorObject::muted()
{
    player::SensorEventSource* device = ensureSource();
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
        device->addListener(this);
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
        device->removeListener(this);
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
    if (kind() == Kind::accelerometer)
        dispatchAccelerometerEvent(eventTime, reading.x, reading.y, reading.z);
}

} // namespace api
