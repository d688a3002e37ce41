// NetGroup's script half: each operation is one numbered command of the native half, its answer
// converted; the have and want ranges are checked first. NetGroupInfo stores and prints its
// eight figures.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetGroupBodies.h"

#include "api/natives/net/NetGroupObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <iterator>
#include <string>
#include <vector>

namespace api::playerApiFixtureNetGroup {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

using Command = net::GroupPeer::Command;

constexpr double kMaxObjectIndex = 9007199254740992.0;
constexpr int32_t kIndexOutOfBounds = 2006;

vm::Atom command(vm::VMObject* self, uint32_t number, std::vector<vm::Atom> arguments = {})
{
    return static_cast<NetGroupObject*>(self)->invoke(number, arguments.data(), int32_t(arguments.size()));
}

// The String coercion of an answer: null and undefined give null.
vm::String* textOf(vm::Atom answer, vm::MethodEnv* env)
{
    return vm::atomIsNullOrUndefined(answer) ? nullptr : env->core()->atomToString(answer);
}

vm::Atom updateRange(vm::VMObject* self, uint32_t number, bool add, double start, double end, vm::MethodEnv* env)
{
    // NaN passes, as the comparisons are false for it.
    if (start < 0 || start > kMaxObjectIndex || end < 0 || end > kMaxObjectIndex)
        env->toplevel()->throwRangeError(kIndexOutOfBounds);
    vm::VMCore* core = env->core();
    command(self, number, {add ? vm::kTrueAtom : vm::kFalseAtom, core->doubleToAtom(start), core->doubleToAtom(end)});
    return vm::kUndefinedAtom;
}

} // namespace

vm::Atom Bodies::NetGroup_construct(vm::VMObject* self, vm::VMObject* connection, vm::String* groupspec, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    static_cast<NetGroupObject*>(self)->ctor(connection, groupspec);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetGroup_onStatus(vm::VMObject* self, vm::Atom info, vm::MethodEnv* env)
{
    vm::VMObject* event = ScriptCalls::construct(env, ClassId::NetStatusEvent,
                                                 {env->core()->internConstantString("status")->toAtom(), vm::kFalseAtom, vm::kFalseAtom, info});
    ScriptCalls::callMethod(env, self, "dispatchEvent", {event->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetGroup_close(vm::VMObject* self, vm::MethodEnv*)
{
    return command(self, Command::kClose), vm::kUndefinedAtom;
}

vm::String* Bodies::NetGroup_post(vm::VMObject* self, vm::Atom message, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kPost, {message}), env);
}

vm::String* Bodies::NetGroup_sendToAllNeighbors(vm::VMObject* self, vm::Atom message, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kSendToNeighbor, {message, env->core()->internConstantString("allNeighbors")->toAtom()}), env);
}

vm::String* Bodies::NetGroup_sendToNeighbor(vm::VMObject* self, vm::Atom message, vm::String* sendMode, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kSendToNeighbor, {message, ScriptCalls::stringOrNull(sendMode)}), env);
}

vm::String* Bodies::NetGroup_sendToNearest(vm::VMObject* self, vm::Atom message, vm::String* groupAddress, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kSendToNearest, {message, ScriptCalls::stringOrNull(groupAddress), vm::kNullObjectAtom, vm::kNullObjectAtom}),
                  env);
}

vm::String* Bodies::NetGroup_get_receiveMode(vm::VMObject* self, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kGetReceiveMode), env);
}

vm::Atom Bodies::NetGroup_set_receiveMode(vm::VMObject* self, vm::String* mode, vm::MethodEnv*)
{
    return command(self, Command::kSetReceiveMode, {ScriptCalls::stringOrNull(mode)}), vm::kUndefinedAtom;
}

vm::String* Bodies::NetGroup_get_replicationStrategy(vm::VMObject* self, vm::MethodEnv* env)
{
    return textOf(command(self, Command::kGetReplicationStrategy), env);
}

vm::Atom Bodies::NetGroup_set_replicationStrategy(vm::VMObject* self, vm::String* strategy, vm::MethodEnv*)
{
    return command(self, Command::kSetReplicationStrategy, {ScriptCalls::stringOrNull(strategy)}), vm::kUndefinedAtom;
}

double Bodies::NetGroup_get_estimatedMemberCount(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToNumber(command(self, Command::kGetEstimatedMemberCount));
}

double Bodies::NetGroup_get_neighborCount(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToNumber(command(self, Command::kGetNeighborCount));
}

vm::Atom Bodies::NetGroup_addHaveObjects(vm::VMObject* self, double startIndex, double endIndex, vm::MethodEnv* env)
{
    return updateRange(self, Command::kUpdateHaveObjects, true, startIndex, endIndex, env);
}

vm::Atom Bodies::NetGroup_removeHaveObjects(vm::VMObject* self, double startIndex, double endIndex, vm::MethodEnv* env)
{
    return updateRange(self, Command::kUpdateHaveObjects, false, startIndex, endIndex, env);
}

vm::Atom Bodies::NetGroup_addWantObjects(vm::VMObject* self, double startIndex, double endIndex, vm::MethodEnv* env)
{
    return updateRange(self, Command::kUpdateWantObjects, true, startIndex, endIndex, env);
}

vm::Atom Bodies::NetGroup_removeWantObjects(vm::VMObject* self, double startIndex, double endIndex, vm::MethodEnv* env)
{
    return updateRange(self, Command::kUpdateWantObjects, false, startIndex, endIndex, env);
}

vm::Atom Bodies::NetGroup_writeRequestedObject(vm::VMObject* self, int32_t requestID, vm::Atom object, vm::MethodEnv* env)
{
    return command(self, Command::kWriteRequestedObject, {env->core()->intToAtom(requestID), object}), vm::kUndefinedAtom;
}

vm::Atom Bodies::NetGroup_denyRequestedObject(vm::VMObject* self, int32_t requestID, vm::MethodEnv* env)
{
    return command(self, Command::kDenyRequestedObject, {env->core()->intToAtom(requestID)}), vm::kUndefinedAtom;
}

int32_t Bodies::NetGroup_addNeighbor(vm::VMObject* self, vm::String* peerID, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(command(self, Command::kAddNeighbor, {ScriptCalls::stringOrNull(peerID)})) ? 1 : 0;
}

int32_t Bodies::NetGroup_addMemberHint(vm::VMObject* self, vm::String* peerID, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(command(self, Command::kAddMemberHint, {ScriptCalls::stringOrNull(peerID)})) ? 1 : 0;
}

// --- NetGroupInfo ---

namespace {

constexpr const char* kGroupInfoFields[] = {
    "postingSendDataBytesPerSecond",      "postingSendControlBytesPerSecond",    "postingReceiveDataBytesPerSecond",
    "postingReceiveControlBytesPerSecond", "routingSendBytesPerSecond",          "routingReceiveBytesPerSecond",
    "objectReplicationSendBytesPerSecond", "objectReplicationReceiveBytesPerSecond",
};

std::string slotName(const char* field)
{
    return std::string("_") + field;
}

} // namespace

vm::Atom Bodies::NetGroupInfo_construct(vm::VMObject* self, double postingSendData, double postingSendControl,
                                        double postingReceiveData, double postingReceiveControl, double routingSend,
                                        double routingReceive, double replicationSend, double replicationReceive,
                                        vm::MethodEnv* env)
{
    const double figures[] = {postingSendData, postingSendControl, postingReceiveData, postingReceiveControl,
                              routingSend,     routingReceive,     replicationSend,    replicationReceive};
    for (size_t i = 0; i < std::size(figures); ++i)
        ScriptCalls::setSlot(self, slotName(kGroupInfoFields[i]).c_str(), env->core()->doubleToAtom(figures[i]));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NetGroupInfo_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    std::string text;
    for (const char* field : kGroupInfoFields) {
        if (!text.empty())
            text += ' ';
        text += std::string(field) + "=" + NetText::utf8Of(env->core()->atomToString(ScriptCalls::slot(self, slotName(field).c_str())));
    }
    return NetText::stringOf(env->core(), text);
}

vm::Atom Bodies::NetGroup_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NetGroup, {object, dispatcher});
    for (uint32_t id : {ClassId::NetGroupInfo, ClassId::NetGroupReceiveMode, ClassId::NetGroupSendMode, ClassId::NetGroupSendResult,
                        ClassId::NetGroupReplicationStrategy})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNetGroup
