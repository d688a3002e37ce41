#include "api/natives/system/WorkerClass.h"

#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/MessageChannelClass.h"
#include "api/natives/system/PlatformFactory.h"
#include "api/natives/system/WorkerIsolate.h"
#include "api/natives/system/WorkerSupport.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/IsolateLink.h"
#include "vm/concurrent/SharedChannel.h"
#include "vm/concurrent/WorkerNatives.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"


namespace api {

namespace {

bool isWorkerStateType(vm::String* type)
{
    return type && type->equalsLatin1("workerState");
}

} // namespace

WorkerClass::WorkerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* WorkerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<WorkerClass>(classVTable);
}

vm::VMObject* WorkerClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<WorkerObject>(classObject);
}

bool WorkerClass::get_isSupported()
{
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    return PlatformFactory::of(player).makeWorkerSupport(player)->isSupported();
}

WorkerObject* WorkerClass::objectFor(vm::Toplevel* toplevel, vm::Isolate* isolate)
{
    vm::IsolateLink* link = toplevel->core()->isolateLink;
    vm::ClassClosure* workerClass = toplevel->workerClass();
    if (!link || !isolate || !workerClass)
        return nullptr;
    if (vm::VMObject* known = link->sharedObjectFor(isolate->serial()))
        return static_cast<WorkerObject*>(known);
    vm::Atom argv[1] = {workerClass->toAtom()};
    auto* made = static_cast<WorkerObject*>(ScriptCalls::objectOf(workerClass->construct(0, argv)));
    made->bind(isolate);
    return made;
}

void WorkerClass::publishCurrent(vm::Toplevel* toplevel)
{
    vm::ClassClosure* workerClass = toplevel->workerClass();
    if (!workerClass)
        return;
    if (WorkerObject* current = objectFor(toplevel, vm::IsolateLink::isolateOf(toplevel->core())))
        ScriptCalls::setSlot(workerClass, "_current", current->toAtom());
}

WorkerObject::WorkerObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

void WorkerObject::bind(vm::Isolate* isolate)
{
    isolate_.set(isolate);
    if (vm::IsolateLink* link = core()->isolateLink)
        link->enterSharedObject(isolate->serial(), this);
}

bool WorkerObject::get_isPrimordial()
{
    return isolate_ && isolate_->isPrimordial();
}

void WorkerObject::start()
{
    vm::VMObject* code = ScriptCalls::objectOf(ScriptCalls::slot(this, "_byteCode"));
    vm::WorkerNatives::start(toplevel(), isolate_.get(), code ? &static_cast<vm::ByteArrayObject*>(code)->bytes() : nullptr);
    if (isolate_)
        ScriptCalls::setSlot(this, "_byteCode", vm::kNullObjectAtom);
}

bool WorkerObject::terminate()
{
    return vm::WorkerNatives::terminate(toplevel(), isolate_.get());
}

vm::String* WorkerObject::internalGetState()
{
    return vm::WorkerNatives::state(toplevel(), isolate_.get());
}

vm::Atom WorkerObject::internalGetSharedProperty(vm::String* key)
{
    return isolate_ ? isolate_->getSharedProperty(toplevel(), key) : vm::kUndefinedAtom;
}

void WorkerObject::internalSetSharedProperty(vm::String* key, vm::Atom value)
{
    if (isolate_)
        isolate_->setSharedProperty(toplevel(), key, value);
}

void WorkerObject::internalAddEventListener(vm::String* type, vm::VMObject* listener, bool useCapture, int32_t priority,
                                            bool useWeakReference)
{
    addEventListener(type, listener, useCapture, priority, useWeakReference);
    vm::Isolate* caller = vm::IsolateLink::isolateOf(core());
    if (!isWorkerStateType(type) || !isolate_ || !caller || retained_)
        return;
    vm::FixedHeapRef<vm::Isolate> found = caller->aggregate()->getIsolate(isolate_->id());
    if (!found)
        return;
    keepAlive(true);
    WorkerIsolate::of(found.get())->addStateListener(caller);
}

void WorkerObject::internalRemoveEventListener(vm::String* type, vm::VMObject* listener, bool useCapture)
{
    removeEventListener(type, listener, useCapture);
    vm::Isolate* caller = vm::IsolateLink::isolateOf(core());
    if (!isWorkerStateType(type) || !retained_ || hasListenerOfType(type, false))
        return;
    if (caller && isolate_)
        if (vm::FixedHeapRef<vm::Isolate> found = caller->aggregate()->getIsolate(isolate_->id()))
            WorkerIsolate::of(found.get())->removeStateListener(caller);
    keepAlive(false);
}

vm::VMObject* WorkerObject::createMessageChannel(vm::VMObject* receiver)
{
    auto* other = static_cast<WorkerObject*>(receiver);
    vm::FixedHeapRef<vm::SharedChannel> channel(vm::WorkerNatives::createMessageChannel(
        toplevel(), isolate_.get(), other ? other->isolate() : nullptr, other != nullptr));
    return MessageChannelClass::objectFor(toplevel(), channel.get());
}

void WorkerObject::stateArrived(int32_t state)
{
    dispatchSimpleEvent(core()->internConstantString("workerState"), false, false);
    if (state == vm::Isolate::kTerminated || state == vm::Isolate::kAborted || state == vm::Isolate::kException)
        keepAlive(false);
}

void WorkerObject::keepAlive(bool keep)
{
    if (keep == retained_)
        return;
    retained_ = keep;
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (keep)
        toplevel->retainWorker(this);
    else
        toplevel->releaseWorker(this);
}

} // namespace api
