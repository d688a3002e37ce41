#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/concurrent/Isolate.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {
class TypedVectorObject;
class Toplevel;
}

namespace api {

class WorkerObject;

// The class object of Worker: whether workers may run, and the Worker of the running isolate.
class WorkerClass : public vm::ClassClosure {
public:
    explicit WorkerClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // The platform factory's worker support query.
    bool get_isSupported();

    // The one Worker object of this core for the isolate: the one it has, else a new one bound to
    // it. Null outside every player of a worker aggregate.
    static WorkerObject* objectFor(vm::Toplevel* toplevel, vm::Isolate* isolate);
    // Fills Worker.current with the running isolate's Worker, once the class exists.
    static void publishCurrent(vm::Toplevel* toplevel);
};

// A Worker: the script face of one isolate, whose state, shared properties and "workerState"
// events it reaches from any isolate. A Worker without an isolate was made while the workers were
// closing down; it is "aborted" and does nothing.
class WorkerObject : public EventDispatcherObject {
public:
    WorkerObject(vm::VTable* vtable, vm::VMObject* delegate);

    vm::Isolate* isolate() const { return isolate_.get(); }
    // Enters the object in the core's map of shared objects under the isolate.
    void bind(vm::Isolate* isolate);

    // --- natives ---
    bool get_isPrimordial();
    void start();
    bool terminate();
    vm::String* internalGetState();
    vm::Atom internalGetSharedProperty(vm::String* key);
    void internalSetSharedProperty(vm::String* key, vm::Atom value);
    void internalAddEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority, bool useWeakReference);
    void internalRemoveEventListener(vm::String* type, vm::VMObject* listener, bool useCapture);
    vm::VMObject* createMessageChannel(vm::VMObject* receiver);

    // On this object's own thread: the isolate reached a state its listeners hear of.
    void stateArrived(int32_t state);

private:
    // Through the toplevel's list of retained workers.
    void keepAlive(bool keep);

    vm::FixedHeapRef<vm::Isolate> isolate_;
    bool retained_ = false;
};

} // namespace api
