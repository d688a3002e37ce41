#include "api/natives/system/SandboxBridgeProxy.h"

#include "api/natives/system/SandboxBridge.h"

#include "vm/abc/Multiname.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/AtomList.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

#include <vector>

namespace api {

SandboxBridgeProxy::SandboxBridgeProxy(vm::VTable* vtable, vm::VMObject* delegate, vm::VMObject* wrapped,
                                       vm::Atom receiver)
    : vm::VMObject(vtable, delegate), wrapped_(nullptr), receiver_(vm::kNullObjectAtom)
{
    gc::GC::writeBarrierRC(collector(), this, &wrapped_, wrapped);
    vm::atomInitBarrierRC(collector(), this, &receiver_, receiver);
}

SandboxBridgeProxy::~SandboxBridgeProxy()
{
    vm::atomClearRC(&receiver_);
    gc::RCObject::clearSlot(&wrapped_);
}

SandboxBridgeProxy* SandboxBridgeProxy::create(vm::Toplevel* requester, vm::VMObject* wrapped, vm::Atom receiver)
{
    vm::ClassClosure* object = requester->objectClass();
    vm::VTable* vtable = object->instanceVTable();
    void* memory = VMObject::allocate(requester->core()->collector(), sizeof(SandboxBridgeProxy), vtable->traits());
    return ::new (memory) SandboxBridgeProxy(vtable, object->prototype(), wrapped, receiver);
}

std::vector<vm::Atom> SandboxBridgeProxy::copiedArguments(vm::Atom receiver, int32_t argc, const vm::Atom* argv,
                                                          vm::AtomList& keepAlive)
{
    keepAlive.add(receiver);
    const vm::AtomList values(core()->collector(), uint32_t(argc), argv + 1);
    SandboxBridge::copyValues(values, toplevel(), wrapped_->toplevel(), keepAlive);
    std::vector<vm::Atom> arguments(keepAlive.length());
    for (uint32_t i = 0; i < keepAlive.length(); ++i)
        arguments[i] = keepAlive.get(i);
    return arguments;
}

vm::Atom SandboxBridgeProxy::getMultinameProperty(const vm::Multiname* name)
{
    vm::Toplevel* source = wrapped_->toplevel();
    vm::Toplevel* destination = toplevel();
    vm::Atom value = vm::kUndefinedAtom;
    SandboxBridge::runFor(source, destination,
                          [&] { value = source->getProperty(wrapped_->toAtom(), name, wrapped_->vtable()); });
    if (source->atomIsType(value, source->functionClass()->instanceTraits()))
        return SandboxBridge::wrapFunction(value, wrapped_->toAtom(), source, destination);
    return SandboxBridge::copyValue(value, source, destination);
}

vm::Atom SandboxBridgeProxy::getAtomProperty(vm::Atom name)
{
    vm::Multiname multiname;
    wrapped_->toplevel()->publicName(core()->atomToString(name), multiname);
    return getMultinameProperty(&multiname);
}

vm::Atom SandboxBridgeProxy::callProperty(const vm::Multiname* name, int32_t argc, vm::Atom* argv)
{
    vm::Toplevel* source = wrapped_->toplevel();
    vm::Toplevel* destination = toplevel();
    vm::AtomList keepAlive(collector(), uint32_t(argc) + 1);
    std::vector<vm::Atom> arguments = copiedArguments(wrapped_->toAtom(), argc, argv, keepAlive);
    vm::Atom result = vm::kUndefinedAtom;
    SandboxBridge::runFor(source, destination, [&] {
        const vm::Atom function = source->getProperty(wrapped_->toAtom(), name, wrapped_->vtable());
        result = source->callValue(function, argc, arguments.data());
    });
    return SandboxBridge::copyValue(result, source, destination);
}

vm::Atom SandboxBridgeProxy::call(int32_t argc, vm::Atom* argv)
{
    vm::Toplevel* source = wrapped_->toplevel();
    vm::Toplevel* destination = toplevel();
    vm::AtomList keepAlive(collector(), uint32_t(argc) + 1);
    std::vector<vm::Atom> arguments = copiedArguments(receiver_, argc, argv, keepAlive);
    vm::Atom result = vm::kUndefinedAtom;
    SandboxBridge::runFor(source, destination,
                          [&] { result = source->callValue(wrapped_->toAtom(), argc, arguments.data()); });
    return SandboxBridge::copyValue(result, source, destination);
}

bool SandboxBridgeProxy::hasAtomProperty(vm::Atom name)
{
    return wrapped_->hasAtomProperty(name);
}

bool SandboxBridgeProxy::hasMultinameProperty(const vm::Multiname* name)
{
    return wrapped_->hasMultinameProperty(name);
}

int32_t SandboxBridgeProxy::nextNameIndex(int32_t index)
{
    return wrapped_->nextNameIndex(index);
}

vm::Atom SandboxBridgeProxy::nextName(int32_t index)
{
    return wrapped_->nextName(index);
}

vm::Atom SandboxBridgeProxy::nextValue(int32_t index)
{
    return wrapped_->nextValue(index);
}

} // namespace api
