#include "api/natives/events/ListenerEntry.h"

#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/objects/MethodClosure.h"

namespace api {

namespace {

vm::VMObject* receiverObject(vm::MethodClosure* closure)
{
    const vm::Atom receiver = closure->savedReceiver();
    return vm::atomKind(receiver) == vm::kObjectTag ? static_cast<vm::VMObject*>(vm::atomPointer(receiver)) : nullptr;
}

uint64_t closureHash(vm::MethodEnv* env, const void* receiver)
{
    return (reinterpret_cast<uint64_t>(env) >> 3) * 31 + (reinterpret_cast<uint64_t>(receiver) >> 3);
}

} // namespace

ListenerEntry* ListenerEntry::create(gc::GC* collector, vm::VMObject* listener, bool weak,
                                     player::SecurityContext* security, display::ScriptPlayer* movie)
{
    auto* closure = static_cast<vm::MethodClosure*>(listener->asMethodClosure());
    vm::VMObject* receiver = closure ? receiverObject(closure) : nullptr;
    // A closure over a value that is not an object has nothing to hold weakly.
    const bool weakClosure = weak && receiver;
    ListenerEntry* entry = new (collector, kListenerStorageFlags) ListenerEntry(closure ? kClosure : weak ? kWeakFunction : kFunction, security, movie);
    if (weakClosure) {
        gc::GC::writeBarrier(collector, entry, &entry->closureEnv_, closure->callEnv());
        gc::GC::writeBarrier(collector, entry, &entry->weak_, collector->weakRefFor(receiver));
    } else if (entry->tag_ == kWeakFunction) {
        gc::GC::writeBarrier(collector, entry, &entry->weak_, collector->weakRefFor(listener));
    } else {
        gc::GC::writeBarrierRC(collector, entry, &entry->function_, listener);
    }
    entry->hash_ = identityHashOf(listener);
    return entry;
}

ListenerEntry::~ListenerEntry()
{
    gc::RCObject::clearSlot(&function_);
}

vm::VMObject* ListenerEntry::resolve(vm::Toplevel* toplevel) const
{
    if (function_)
        return function_;
    auto* target = static_cast<vm::VMObject*>(weak_ ? weak_->target() : nullptr);
    if (!target || tag_ == kWeakFunction)
        return target;
    return vm::MethodClosure::create(toplevel, closureEnv_, target->toAtom());
}

bool ListenerEntry::isDead() const
{
    return !function_ && (!weak_ || !weak_->target());
}

bool ListenerEntry::matches(vm::VMObject* listener) const
{
    if (tag_ != kClosure)
        return (function_ ? function_ : static_cast<vm::VMObject*>(weak_ ? weak_->target() : nullptr)) == listener;
    auto* closure = static_cast<vm::MethodClosure*>(listener->asMethodClosure());
    if (!closure)
        return false;
    if (function_) {
        auto* own = static_cast<vm::MethodClosure*>(function_);
        return own == closure || (own->callEnv() == closure->callEnv() && own->savedReceiver() == closure->savedReceiver());
    }
    void* receiver = weak_ ? weak_->target() : nullptr;
    return receiver && closureEnv_ == closure->callEnv() && receiverObject(closure) == receiver;
}

uint64_t ListenerEntry::identityHashOf(vm::VMObject* listener)
{
    if (auto* closure = static_cast<vm::MethodClosure*>(listener->asMethodClosure()))
        return closureHash(closure->callEnv(), vm::atomPointer(closure->savedReceiver()));
    return reinterpret_cast<uint64_t>(listener) >> 3;
}

} // namespace api
