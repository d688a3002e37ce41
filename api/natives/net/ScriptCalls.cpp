#include "api/natives/net/ScriptCalls.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/net/NetText.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/AtomList.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <vector>

namespace api {

namespace {

constexpr int32_t kCallbackFailed = 2095;

uint32_t bindingId(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internStringLatin1(name)));
}

} // namespace

vm::VMObject* ScriptCalls::construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return objectOf(type->construct(int32_t(arguments.size()), argv.data()));
}

vm::VMObject* ScriptCalls::construct(vm::VMObject* anyObject, const char* qualifiedName, const vm::HeldAtoms& arguments)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(anyObject->toplevel());
    vm::ClassClosure* type = SoundScript::requireClass(toplevel, qualifiedName);
    vm::HeldAtoms argv(anyObject->collector(), {type->toAtom()});
    argv.insert(arguments.data(), arguments.data() + arguments.size());
    return objectOf(type->construct(int32_t(arguments.size()), argv.data()));
}

vm::VMObject* ScriptCalls::construct(vm::VMObject* anyObject, const char* qualifiedName, std::initializer_list<vm::Atom> arguments)
{
    return construct(anyObject, qualifiedName, vm::HeldAtoms(anyObject->collector(), arguments));
}

vm::Atom ScriptCalls::callMethod(vm::MethodEnv* env, vm::VMObject* receiver, const char* name,
                                 std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {receiver->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return env->toplevel()->callValue(getProperty(env, receiver, name), int32_t(arguments.size()), argv.data());
}

vm::Atom ScriptCalls::getProperty(vm::MethodEnv* env, vm::VMObject* object, const char* name)
{
    return env->toplevel()->getPublicProperty(object->toAtom(), env->core()->internStringLatin1(name));
}

void ScriptCalls::setProperty(vm::MethodEnv* env, vm::VMObject* object, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(object->toAtom(), env->core()->internStringLatin1(name), value);
}

vm::VMObject* ScriptCalls::boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    vm::MethodEnv* method = object->vtable()->methodAt(bindingId(object, name));
    return vm::MethodClosure::create(env->toplevel(), method, object->toAtom());
}

vm::Atom ScriptCalls::slot(vm::VMObject* object, const char* name)
{
    return object->getSlotAtom(bindingId(object, name));
}

void ScriptCalls::setSlot(vm::VMObject* object, const char* name, vm::Atom value)
{
    object->coerceAndSetSlot(bindingId(object, name), value);
}

vm::VMObject* ScriptCalls::objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                            : nullptr;
}

vm::Atom ScriptCalls::stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
}

void ScriptCalls::appendArrayValues(vm::VMObject* array, vm::AtomList& values)
{
    if (vm::ArrayObject* elements = array ? array->asArray() : nullptr) {
        const uint32_t count = elements->getLength();
        for (uint32_t i = 0; i < count; ++i)
            values.add(elements->getUintProperty(i));
    }
}

const vm::Atom* ScriptCalls::atomsOf(vm::AtomList& values)
{
    return reinterpret_cast<const vm::Atom*>(values.impl().storage->entries());
}

bool ScriptCalls::callHandler(EventDispatcherObject* owner, vm::VMObject* receiver, const std::string& name, const vm::Atom* arguments,
                              int32_t count, vm::Atom* result)
{
    auto* core = static_cast<player::PlayerQvmCore*>(receiver->core());
    vm::Toplevel* toplevel = receiver->toplevel();
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    vm::String* callback = NetText::stringOf(core, name);
    try {
        vm::VMObject* handler = objectOf(toplevel->getPublicProperty(receiver->toAtom(), callback));
        if (!handler || !handler->isFunction()) {
            frame.leave();
            return false;
        }
        std::vector<vm::Atom> argv {receiver->toAtom()};
        argv.insert(argv.end(), arguments, arguments + count);
        const vm::Atom returned = toplevel->callValue(handler->toAtom(), count, argv.data());
        if (result)
            *result = returned;
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    const vm::Atom error = core->currentException->value;
    vm::String* const text[2] = {owner->traits()->name(), callback};
    owner->dispatchAsyncErrorEvent(core->internStringLatin1("asyncError"), false, false, core->formatPlayerError(kCallbackFailed, text, 2),
                                   error);
    return false;
}

} // namespace api
