#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of a sensor (Accelerometer, Geolocation). This device offers neither a motion
// nor a location source.
class SensorClass : public vm::ClassClosure {
public:
    explicit SensorClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    bool isSupported() const { return false; }
};

// A sensor: a dispatcher over the platform source it starts for its first listener. No source can
// be made here, so it stays muted and reports no reading.
class SensorObject : public EventDispatcherObject {
public:
    SensorObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // --- natives ---
    bool muted() const { return true; }
    // ArgumentError 1508 ("interval") for a negative interval; any other would only pace a
    // running source.
    void setRequestedUpdateInterval(double interval);
};

} // namespace api
