#include "api/natives/system/SandboxBridge.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/core/AtomList.h"
#include "vm/core/Exception.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"


namespace api {

namespace {

constexpr uint32_t kAmf3 = 3;
// The pinned id of Security, whose compiled function wraps bridged functions.
constexpr int32_t kSecurityClassId = 28;
// Argument lists longer than this are refused (the count must fit the engine's 29-bit lengths).
constexpr uint32_t kMaxArguments = 1u << 29;

bool isA(vm::Toplevel* toplevel, vm::Atom value, int32_t classId)
{
    return toplevel->atomIsType(value, toplevel->getClass(classId)->instanceTraits());
}

bool isFunction(vm::Toplevel* toplevel, vm::Atom value)
{
    return toplevel->atomIsType(value, toplevel->functionClass()->instanceTraits());
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                          : nullptr;
}

// A new Error or RegExp of the destination with the enumerable properties of the copy read.
vm::Atom remade(vm::Toplevel* destination, int32_t classId, vm::Atom copy)
{
    vm::ClassClosure* type = destination->getClass(classId);
    vm::Atom argv[1] = {type->toAtom()};
    const vm::Atom made = type->construct(0, argv);
    if (vm::VMObject* from = objectOf(copy)) {
        for (int32_t index = from->nextNameIndex(0); index > 0; index = from->nextNameIndex(index))
            destination->setPublicProperty(made, destination->core()->atomToString(from->nextName(index)),
                                           from->nextValue(index));
    }
    return made;
}

} // namespace

void SandboxBridge::copyValues(const vm::AtomList& values, vm::Toplevel* source, vm::Toplevel* destination,
                               vm::AtomList& out)
{
    const uint32_t count = values.length();
    vm::ByteArray buffer(source);
    for (uint32_t i = 0; i < count; ++i)
        if (!isFunction(source, values.get(i)))
            source->writeObject(kAmf3, buffer, values.get(i));
    buffer.setPosition(0);
    for (uint32_t i = 0; i < count; ++i) {
        const vm::Atom value = values.get(i);
        if (isFunction(source, value)) {
            out.add(wrapFunction(value, vm::kNullObjectAtom, source, destination));
            continue;
        }
        const vm::Atom copy = destination->readObject(kAmf3, buffer);
        if (isA(source, value, vm::kClassError))
            out.add(remade(destination, vm::kClassError, copy));
        else if (isA(source, value, vm::kClassRegExp))
            out.add(remade(destination, vm::kClassRegExp, copy));
        else
            out.add(copy);
    }
}

vm::Atom SandboxBridge::copyValue(vm::Atom value, vm::Toplevel* source, vm::Toplevel* destination)
{
    gc::GC* collector = source->core()->collector();
    const vm::AtomList values(collector, 1, &value);
    vm::AtomList copy(collector, 1);
    copyValues(values, source, destination, copy);
    return copy.get(0);
}

vm::Atom SandboxBridge::wrapFunction(vm::Atom function, vm::Atom receiver, vm::Toplevel* source,
                                     vm::Toplevel* destination)
{
    if (!isFunction(source, function))
        return vm::kNullObjectAtom;
    vm::ClassClosure* security = static_cast<player::PlayerToplevel*>(destination)->playerClass(kSecurityClassId);
    if (!security)
        return vm::kNullObjectAtom;
    vm::VMCore* core = destination->core();
    const intptr_t binding =
        security->traits()->getBindings()->findByName(core->internConstantString("createSandboxBridgeProxyFunction"));
    // Arguments are copied into the function's toplevel and its result back out of it: the
    // function itself stands for that toplevel both ways.
    vm::Atom argv[5] = {security->toAtom(), function, receiver, function, function};
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom proxy = security->vtable()->methodAt(vm::TraitsBindings::idOf(binding))->invoke(4, argv);
        region.leave();
        return proxy;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return vm::kNullObjectAtom;
    }
}

void SandboxBridge::runFor(vm::Toplevel* source, vm::Toplevel* destination, const std::function<void()>& work)
{
    vm::VMCore* core = source->core();
    vm::Atom thrown = vm::kUndefinedAtom;
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            work();
            frame.leave();
            return;
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            thrown = core->currentException->value;
        }
    }
    // Errors of the other toplevel never escape as its objects.
    core->throwAtom(copyValue(thrown, source, destination));
}

vm::Atom SandboxBridge::duplicateSandboxBridgeInputArguments(vm::Atom toplevelObject, vm::Atom arguments,
                                                             vm::Toplevel* caller)
{
    vm::VMObject* owner = objectOf(toplevelObject);
    vm::ArrayObject* list = vm::ArrayObject::fromAtom(arguments);
    if (!owner || !list || list->getLength() >= kMaxArguments)
        return vm::kNullObjectAtom;
    vm::Toplevel* destination = owner->toplevel();
    const uint32_t count = list->getLength();
    // Held where the collector sees them: writing a value may run script that empties the array.
    gc::GC* collector = caller->core()->collector();
    vm::AtomList values(collector, count);
    for (uint32_t i = 0; i < count; ++i)
        values.add(list->getUintProperty(i));
    vm::AtomList copies(collector, count);
    copyValues(values, caller, destination, copies);
    vm::ClassClosure* arrayClass = destination->getClass(vm::kClassArray);
    vm::Atom argv[1] = {arrayClass->toAtom()};
    vm::ArrayObject* result = vm::ArrayObject::fromAtom(arrayClass->construct(0, argv));
    for (uint32_t i = 0; i < count; ++i)
        result->setUintProperty(i, copies.get(i));
    return result->toAtom();
}

vm::Atom SandboxBridge::duplicateSandboxBridgeOutputArgument(vm::Atom toplevelObject, vm::Atom value,
                                                             vm::Toplevel* caller)
{
    vm::VMObject* owner = objectOf(toplevelObject);
    if (!owner)
        return vm::kNullObjectAtom;
    return copyValue(value, owner->toplevel(), caller);
}

} // namespace api
