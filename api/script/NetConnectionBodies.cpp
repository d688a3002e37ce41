// NetConnection's script half: close, call and addHeader become numbered commands of the native
// half; the idle time-out refuses negative values.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetConnectionBodies.h"

#include "api/natives/net/NetConnectionClass.h"
#include "api/natives/net/NetConnectionObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace api::playerApiFixtureNetConnection {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

constexpr int32_t kIndexOutOfBounds = 2006;

NetConnectionObject* connectionOf(vm::VMObject* self)
{
    return static_cast<NetConnectionObject*>(self);
}

vm::Atom sendWithArray(vm::VMObject* self, NetConnectionObject::Command command, const std::vector<vm::Atom>& values,
                       vm::MethodEnv* env)
{
    auto* arrays = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray));
    vm::ArrayObject* arguments = arrays->newArrayFromValues(values.data(), uint32_t(values.size()));
    return connectionOf(self)->invokeWithArgsArray(command, arguments);
}

} // namespace

vm::Atom Bodies::NetConnection_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    auto* type = static_cast<NetConnectionClass*>(static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::NetConnection));
    connectionOf(self)->construct(type->get_defaultObjectEncoding());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetConnection_close(vm::VMObject* self, vm::MethodEnv*)
{
    connectionOf(self)->invoke(NetConnectionObject::kClose, nullptr, 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetConnection_addHeader(vm::VMObject* self, vm::String* operation, int32_t mustUnderstand, vm::Atom param,
                                         vm::MethodEnv* env)
{
    sendWithArray(self, NetConnectionObject::kAddHeader,
                  {operation ? operation->toAtom() : vm::kNullStringAtom, mustUnderstand ? vm::kTrueAtom : vm::kFalseAtom, param}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetConnection_call(vm::VMObject* self, vm::String* command, vm::VMObject* responder, vm::Atom* restValues,
                                    int32_t restCount, vm::MethodEnv* env)
{
    std::vector<vm::Atom> values {command ? command->toAtom() : vm::kNullStringAtom,
                                  responder ? responder->toAtom() : vm::kNullObjectAtom};
    values.insert(values.end(), restValues, restValues + restCount);
    sendWithArray(self, NetConnectionObject::kCall, values, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetConnection_set_httpIdleTimeout(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBounds);
    connectionOf(self)->_SetHTTPIdleTimeout(value);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetConnection_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NetConnection, {vm::BuiltinScript::objectClass(env), dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNetConnection
