// The local connection keeps only its client, in a plain object of stored properties; network
// information cannot be made; a name lookup fails at once with an "error" event.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetInfoBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/ScriptCalls.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureNetInfo {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kCannotInstantiate = 2012;
constexpr int32_t kNotAvailable = 2014;

vm::VMObject* stubPropertiesOf(vm::VMObject* connection, vm::MethodEnv* env)
{
    vm::VMObject* properties = ScriptCalls::objectOf(ScriptCalls::slot(connection, "stubProperties"));
    if (!properties)
        env->toplevel()->throwTypeError(1009);
    return properties;
}

} // namespace

vm::Atom Bodies::LocalConnection_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    ScriptCalls::setSlot(self, "stubProperties", vm::kNullObjectAtom);
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    LocalConnection_initStubProperties(self, env);
    LocalConnection_setStubProperty(self, env->core()->internConstantString("client"), vm::kNullObjectAtom, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LocalConnection_initStubProperties(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::Atom receiver = object->toAtom();
    ScriptCalls::setSlot(self, "stubProperties", object->construct(0, &receiver));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LocalConnection_setStubProperty(vm::VMObject* self, vm::String* name, vm::Atom value, vm::MethodEnv* env)
{
    env->toplevel()->setPublicProperty(stubPropertiesOf(self, env)->toAtom(), name, value);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::LocalConnection_getStubProperty(vm::VMObject* self, vm::String* name, vm::MethodEnv* env)
{
    return env->toplevel()->getPublicProperty(stubPropertiesOf(self, env)->toAtom(), name);
}

vm::Atom Bodies::LocalConnection_get_client(vm::VMObject* self, vm::MethodEnv* env)
{
    const vm::Atom client = LocalConnection_getStubProperty(self, env->core()->internConstantString("client"), env);
    return client == vm::kUndefinedAtom ? vm::kNullObjectAtom : client;
}

vm::Atom Bodies::LocalConnection_set_client(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    return LocalConnection_setStubProperty(self, env->core()->internConstantString("client"), value, env);
}

vm::Atom Bodies::NetworkInfo_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    env->toplevel()->throwArgumentError(kCannotInstantiate, env->core()->internConstantString("NetworkInfo"));
}

vm::Atom Bodies::DNSResolver_lookup(vm::VMObject* self, vm::String*, vm::VMObject*, vm::MethodEnv* env)
{
    auto* core = static_cast<player::PlayerQvmCore*>(env->core());
    vm::String* text = core->formatPlayerError(kNotAvailable, nullptr, 0);
    static_cast<EventDispatcherObject*>(self)->dispatchErrorEvent(core->internConstantString("error"), false, false, text,
                                                                  kNotAvailable);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetInfo_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    for (uint32_t id : {ClassId::LocalConnection, ClassId::NetworkInfo, ClassId::DNSResolver})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    for (uint32_t id : {ClassId::IPVersion, ClassId::InterfaceAddress, ClassId::NetworkInterface, ClassId::ResourceRecord})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* record = toplevel->playerClass(ClassId::ResourceRecord);
    for (uint32_t id : {ClassId::ARecord, ClassId::AAAARecord, ClassId::MXRecord, ClassId::PTRRecord, ClassId::SRVRecord})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, record});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNetInfo
