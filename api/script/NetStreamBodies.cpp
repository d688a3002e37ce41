// NetStream's script half: transport calls become stream calls (command 202 with this stream, the
// call's name and no responder), the other members numbered commands of the native half; the
// statistics record stores its figures and prints them.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetStreamBodies.h"

#include "api/natives/media/CameraObject.h"
#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/net/NetMonitorObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "net/StreamCommands.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <string>
#include <vector>

namespace api::playerApiFixtureNetStream {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

NetStreamObject* streamOf(vm::VMObject* self)
{
    return static_cast<NetStreamObject*>(self);
}

vm::Atom command(vm::VMObject* self, uint32_t number, std::vector<vm::Atom> arguments = {})
{
    return streamOf(self)->invoke(number, arguments.data(), int32_t(arguments.size()));
}

double numberOf(vm::VMObject* self, uint32_t number, vm::MethodEnv* env)
{
    return env->core()->atomToNumber(command(self, number));
}

uint32_t uintOf(vm::VMObject* self, uint32_t number, vm::MethodEnv* env)
{
    return uint32_t(env->core()->atomToInt32(command(self, number)));
}

// A stream call of this stream with no responder.
void streamCall(vm::VMObject* self, const char* name, std::initializer_list<vm::Atom> arguments, vm::MethodEnv* env)
{
    vm::HeldAtoms values(env->core()->collector(), {self->toAtom(), env->core()->internConstantString(name)->toAtom(), vm::kNullObjectAtom});
    values.insert(arguments.begin(), arguments.end());
    auto* arrays = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray));
    streamOf(self)->invokeWithArgsArray(net::kCall, arrays->newArrayFromValues(values.data(), uint32_t(values.size())));
}

// Asks the connection's server for a stream; the answer comes to onResult or onStatus.
void requestServerStream(vm::VMObject* self, vm::VMObject* connection, vm::MethodEnv* env)
{
    vm::VMObject* responder = ScriptCalls::construct(env, ClassId::Responder,
                                                     {ScriptCalls::boundMethod(self, "onResult", env)->toAtom(),
                                                      ScriptCalls::boundMethod(self, "onStatus", env)->toAtom()});
    ScriptCalls::callMethod(env, connection, "call", {env->core()->internConstantString("createStream")->toAtom(), responder->toAtom()});
}

} // namespace

vm::Atom Bodies::NetStream_construct(vm::VMObject* self, vm::VMObject* connection, vm::String* peerID, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    streamOf(self)->ctor(connection, peerID);
    if (peerID && peerID->equalsLatin1("connectToWQJ"))
        requestServerStream(self, connection, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetMonitor_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    static_cast<NetMonitorObject*>(self)->ctor();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_onStatus(vm::VMObject* self, vm::Atom info, vm::MethodEnv* env)
{
    vm::VMObject* event = ScriptCalls::construct(env, ClassId::NetStatusEvent,
                                                 {env->core()->internConstantString("status")->toAtom(), vm::kFalseAtom, vm::kFalseAtom, info});
    ScriptCalls::callMethod(env, self, "dispatchEvent", {event->toAtom()});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_static_createOnPlayStatusCompleteObject(vm::VMObject*, vm::MethodEnv* env)
{
    vm::VMObject* info = env->toplevel()->objectClass()->newPlainInstance();
    ScriptCalls::setProperty(env, info, "level", env->core()->internConstantString("status")->toAtom());
    ScriptCalls::setProperty(env, info, "code", env->core()->internConstantString("NetStream.Play.Complete")->toAtom());
    return info->toAtom();
}

vm::Atom Bodies::NetStream_call(vm::VMObject* self, vm::VMObject* stream, vm::String* commandName, vm::VMObject* responder,
                                vm::Atom* restValues, int32_t restCount, vm::MethodEnv* env)
{
    std::vector<vm::Atom> values {stream ? stream->toAtom() : vm::kNullObjectAtom, ScriptCalls::stringOrNull(commandName),
                                  responder ? responder->toAtom() : vm::kNullObjectAtom};
    values.insert(values.end(), restValues, restValues + restCount);
    auto* arrays = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray));
    streamOf(self)->invokeWithArgsArray(net::kCall, arrays->newArrayFromValues(values.data(), uint32_t(values.size())));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_attach(vm::VMObject* self, vm::VMObject* connection, vm::MethodEnv* env)
{
    command(self, net::kAttach, {self->toAtom(), connection ? connection->toAtom() : vm::kNullObjectAtom});
    if (connection)
        requestServerStream(self, connection, env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::NetStream_onPeerConnect(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 1;
}

vm::Atom Bodies::NetStream_close(vm::VMObject* self, vm::MethodEnv*)
{
    return command(self, net::kClose), vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_attachAudio(vm::VMObject* self, vm::Atom microphone, vm::MethodEnv* env)
{
    command(self, net::kAttachAudio, {microphone});
    // Anything but a Microphone detaches the one the stream published.
    vm::ClassClosure* microphones = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::Microphone);
    const bool isMicrophone = !vm::atomIsNullOrUndefined(microphone) && env->toplevel()->instanceOf(microphone, microphones->toAtom()) == vm::kTrueAtom;
    streamOf(self)->attachMicrophone(isMicrophone ? static_cast<MicrophoneObject*>(vm::atomPointer(microphone))->instance() : nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_attachCamera(vm::VMObject* self, vm::Atom camera, int32_t snapshotMilliseconds, vm::MethodEnv* env)
{
    command(self, net::kAttachVideo, {camera, env->core()->intToAtom(snapshotMilliseconds)});
    // Anything but a Camera detaches the one the stream published.
    vm::ClassClosure* cameras = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::Camera);
    const bool isCamera = !vm::atomIsNullOrUndefined(camera) && env->toplevel()->instanceOf(camera, cameras->toAtom()) == vm::kTrueAtom;
    if (net::StreamPeer* peer = streamOf(self)->peer())
        peer->attachCamera(isCamera ? static_cast<CameraObject*>(vm::atomPointer(camera))->camera() : nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_send(vm::VMObject* self, vm::String* handlerName, vm::Atom* restValues, int32_t restCount, vm::MethodEnv* env)
{
    std::vector<vm::Atom> values {ScriptCalls::stringOrNull(handlerName)};
    values.insert(values.end(), restValues, restValues + restCount);
    auto* arrays = static_cast<vm::ArrayClass*>(env->toplevel()->getClass(vm::kClassArray));
    streamOf(self)->invokeWithArgsArray(net::kSend, arrays->newArrayFromValues(values.data(), uint32_t(values.size())));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_publish(vm::VMObject* self, vm::String* name, vm::String* type, vm::MethodEnv* env)
{
    if (type && type->length() > 0)
        streamCall(self, "publish", {ScriptCalls::stringOrNull(name), type->toAtom()}, env);
    else
        streamCall(self, "publish", {ScriptCalls::stringOrNull(name)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_seek(vm::VMObject* self, double offset, vm::MethodEnv* env)
{
    streamCall(self, "seek", {env->core()->doubleToAtom(offset * 1000)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_pause(vm::VMObject* self, vm::MethodEnv* env)
{
    streamCall(self, "pause", {vm::kTrueAtom, env->core()->doubleToAtom(NetStream_get_time(self, env) * 1000)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_resume(vm::VMObject* self, vm::MethodEnv* env)
{
    streamCall(self, "pause", {vm::kFalseAtom, env->core()->doubleToAtom(NetStream_get_time(self, env) * 1000)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_togglePause(vm::VMObject* self, vm::MethodEnv* env)
{
    streamCall(self, "pause", {vm::kUndefinedAtom, env->core()->doubleToAtom(NetStream_get_time(self, env) * 1000)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_receiveAudio(vm::VMObject* self, int32_t flag, vm::MethodEnv* env)
{
    streamCall(self, "receiveAudio", {flag ? vm::kTrueAtom : vm::kFalseAtom}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_receiveVideo(vm::VMObject* self, int32_t flag, vm::MethodEnv* env)
{
    streamCall(self, "receiveVideo", {flag ? vm::kTrueAtom : vm::kFalseAtom}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_receiveVideoFPS(vm::VMObject* self, double fps, vm::MethodEnv* env)
{
    streamCall(self, "receiveVideo", {env->core()->doubleToAtom(fps)}, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NetStream_step(vm::VMObject* self, int32_t frames, vm::MethodEnv* env)
{
    command(self, net::kStep, {self->toAtom(), env->core()->internConstantString("step")->toAtom(), vm::kNullObjectAtom,
                          env->core()->intToAtom(frames)});
    return vm::kUndefinedAtom;
}

double Bodies::NetStream_get_time(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetTime, env);
}

double Bodies::NetStream_get_currentFPS(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetCurrentFps, env);
}

double Bodies::NetStream_get_bufferLength(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetBufferLength, env);
}

double Bodies::NetStream_get_liveDelay(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetLiveDelay, env);
}

uint32_t Bodies::NetStream_get_bytesLoaded(vm::VMObject* self, vm::MethodEnv* env)
{
    return uintOf(self, net::kGetBytesLoaded, env);
}

uint32_t Bodies::NetStream_get_bytesTotal(vm::VMObject* self, vm::MethodEnv* env)
{
    return uintOf(self, net::kGetBytesTotal, env);
}

uint32_t Bodies::NetStream_get_decodedFrames(vm::VMObject* self, vm::MethodEnv* env)
{
    return uintOf(self, net::kGetTotalFrames, env);
}

uint32_t Bodies::NetStream_get_videoCodec(vm::VMObject* self, vm::MethodEnv* env)
{
    return uintOf(self, net::kGetVideoCodecId, env);
}

uint32_t Bodies::NetStream_get_audioCodec(vm::VMObject* self, vm::MethodEnv* env)
{
    return uintOf(self, net::kGetAudioCodecId, env);
}

double Bodies::NetStream_get_bufferTime(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetBufferTime, env);
}

vm::Atom Bodies::NetStream_set_bufferTime(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    return command(self, net::kSetBufferTime, {env->core()->doubleToAtom(value)}), vm::kUndefinedAtom;
}

double Bodies::NetStream_get_maxPauseBufferTime(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetMaxPauseBufferTime, env);
}

vm::Atom Bodies::NetStream_set_maxPauseBufferTime(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    return command(self, net::kSetMaxPauseBufferTime, {env->core()->doubleToAtom(value)}), vm::kUndefinedAtom;
}

double Bodies::NetStream_get_bufferTimeMax(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetBufferTimeMax, env);
}

vm::Atom Bodies::NetStream_set_bufferTimeMax(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    return command(self, net::kSetBufferTimeMax, {env->core()->doubleToAtom(value)}), vm::kUndefinedAtom;
}

double Bodies::NetStream_get_backBufferTime(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetBackBufferTime, env);
}

vm::Atom Bodies::NetStream_set_backBufferTime(vm::VMObject* self, double value, vm::MethodEnv* env)
{
    return command(self, net::kSetBackBufferTime, {env->core()->doubleToAtom(value)}), vm::kUndefinedAtom;
}

double Bodies::NetStream_get_backBufferLength(vm::VMObject* self, vm::MethodEnv* env)
{
    return numberOf(self, net::kGetBackBufferLength, env);
}

int32_t Bodies::NetStream_get_inBufferSeek(vm::VMObject* self, vm::MethodEnv* env)
{
    return env->core()->atomToBoolean(command(self, net::kGetInBufferSeek)) ? 1 : 0;
}

vm::Atom Bodies::NetStream_set_inBufferSeek(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    return command(self, net::kSetInBufferSeek, {value ? vm::kTrueAtom : vm::kFalseAtom}), vm::kUndefinedAtom;
}

// --- NetStreamInfo ---

namespace {

// The record's slots in the constructor's order, with the labels toString prints them under.
constexpr struct {
    const char* slot;
    const char* label;
} kInfoFields[] = {
    {"_currentBytesPerSecond", "currentBytesPerSecond"}, {"_byteCount", "byteCount"},
    {"_maxBytesPerSecond", "maxBytesPerSecond"},         {"_audioBytesPerSecond", "audioBytesPerSecond"},
    {"_audioByteCount", "audioByteCount"},               {"_videoBytesPerSecond", "videoBytesPerSecond"},
    {"_videoByteCount", "videoByteCount"},               {"_dataBytesPerSecond", "dataBytesPerSecond"},
    {"_dataByteCount", "dataByteCount"},                 {"_playbackBytesPerSecond", "playbackBytesPerSecond"},
    {"_droppedFrames", "droppedFrames"},                 {"_audioBufferByteLength", "audioBufferByteLength"},
    {"_videoBufferByteLength", "videoBufferByteLength"}, {"_dataBufferByteLength", "dataBufferByteLength"},
    {"_audioBufferLength", "audioBufferLength"},         {"_videoBufferLength", "videoBufferLength"},
    {"_dataBufferLength", "dataBufferLength"},           {"_srtt", "srtt"},
    {"_audioLossRate", "audioLossRate"},                 {"_videoLossRate", "videoLossRate"},
    {"_metaData", "metaData"},                           {"_xmpData", "xmpData"},
    {"_resourceName", "resourceName"},                   {"_uri", "uri"},
    {"_isLive", "isLive"},
};
constexpr int kInfoNumberCount = 20;

// toString's order: the buffer lengths in seconds come before the byte lengths, and the URI
// before the resource name.
constexpr int kInfoPrintOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 11, 12, 13, 17, 18, 19, 20, 21, 23, 22, 24};

} // namespace

vm::Atom Bodies::NetStreamInfo_construct(vm::VMObject* self, double curBPS, double byteCount, double maxBPS, double audioBPS,
                                         double audioByteCount, double videoBPS, double videoByteCount, double dataBPS,
                                         double dataByteCount, double playbackBPS, double droppedFrames,
                                         double audioBufferByteLength, double videoBufferByteLength, double dataBufferByteLength,
                                         double audioBufferLength, double videoBufferLength, double dataBufferLength, double srtt,
                                         double audioLossRate, double videoLossRate, vm::Atom metaData, vm::Atom xmpData,
                                         vm::String* resourceName, vm::String* uri, int32_t isLive, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    const double numbers[kInfoNumberCount] = {curBPS,        byteCount,        maxBPS,           audioBPS,
                                              audioByteCount, videoBPS,         videoByteCount,   dataBPS,
                                              dataByteCount, playbackBPS,      droppedFrames,    audioBufferByteLength,
                                              videoBufferByteLength, dataBufferByteLength, audioBufferLength,
                                              videoBufferLength, dataBufferLength, srtt, audioLossRate, videoLossRate};
    for (int i = 0; i < kInfoNumberCount; ++i)
        ScriptCalls::setSlot(self, kInfoFields[i].slot, core->doubleToAtom(numbers[i]));
    ScriptCalls::setSlot(self, "_metaData", metaData);
    ScriptCalls::setSlot(self, "_xmpData", xmpData);
    ScriptCalls::setSlot(self, "_uri", ScriptCalls::stringOrNull(uri));
    ScriptCalls::setSlot(self, "_resourceName", ScriptCalls::stringOrNull(resourceName));
    ScriptCalls::setSlot(self, "_isLive", isLive ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NetStreamInfo_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    std::string text;
    for (int index : kInfoPrintOrder) {
        if (!text.empty())
            text += ' ';
        text += kInfoFields[index].label;
        text += '=';
        text += NetText::utf8Of(core->atomToString(ScriptCalls::slot(self, kInfoFields[index].slot)));
    }
    return NetText::stringOf(core, text);
}

// --- NetStreamMulticastInfo ---

namespace {

// The record's fields in the constructor's and toString's order; each lives in the slot of its
// name with a leading underscore.
constexpr const char* kMulticastFields[] = {
    "sendDataBytesPerSecond",
    "sendControlBytesPerSecond",
    "receiveDataBytesPerSecond",
    "receiveControlBytesPerSecond",
    "bytesPushedToPeers",
    "fragmentsPushedToPeers",
    "bytesRequestedByPeers",
    "fragmentsRequestedByPeers",
    "bytesPushedFromPeers",
    "fragmentsPushedFromPeers",
    "bytesRequestedFromPeers",
    "fragmentsRequestedFromPeers",
    "sendControlBytesPerSecondToServer",
    "receiveDataBytesPerSecondFromServer",
    "bytesReceivedFromServer",
    "fragmentsReceivedFromServer",
    "receiveDataBytesPerSecondFromIPMulticast",
    "bytesReceivedFromIPMulticast",
    "fragmentsReceivedFromIPMulticast"};

std::string multicastSlot(const char* field)
{
    return std::string("_") + field;
}

} // namespace

vm::Atom Bodies::NetStreamMulticastInfo_construct(vm::VMObject* self, double sendDataBytesPerSecond, double sendControlBytesPerSecond, double receiveDataBytesPerSecond, double receiveControlBytesPerSecond, double bytesPushedToPeers, double fragmentsPushedToPeers, double bytesRequestedByPeers, double fragmentsRequestedByPeers, double bytesPushedFromPeers, double fragmentsPushedFromPeers, double bytesRequestedFromPeers, double fragmentsRequestedFromPeers, double sendControlBytesPerSecondToServer, double receiveDataBytesPerSecondFromServer, double bytesReceivedFromServer, double fragmentsReceivedFromServer, double receiveDataBytesPerSecondFromIPMulticast, double bytesReceivedFromIPMulticast, double fragmentsReceivedFromIPMulticast, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    const double numbers[] = {sendDataBytesPerSecond, sendControlBytesPerSecond, receiveDataBytesPerSecond, receiveControlBytesPerSecond, bytesPushedToPeers, fragmentsPushedToPeers, bytesRequestedByPeers, fragmentsRequestedByPeers, bytesPushedFromPeers, fragmentsPushedFromPeers, bytesRequestedFromPeers, fragmentsRequestedFromPeers, sendControlBytesPerSecondToServer, receiveDataBytesPerSecondFromServer, bytesReceivedFromServer, fragmentsReceivedFromServer, receiveDataBytesPerSecondFromIPMulticast, bytesReceivedFromIPMulticast, fragmentsReceivedFromIPMulticast};
    static_assert(std::size(numbers) == std::size(kMulticastFields));
    for (size_t i = 0; i < std::size(numbers); ++i)
        ScriptCalls::setSlot(self, multicastSlot(kMulticastFields[i]).c_str(), core->doubleToAtom(numbers[i]));
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NetStreamMulticastInfo_toString(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    std::string text;
    for (const char* field : kMulticastFields) {
        if (!text.empty())
            text += ' ';
        text += field;
        text += '=';
        text += NetText::utf8Of(core->atomToString(ScriptCalls::slot(self, multicastSlot(field).c_str())));
    }
    return NetText::stringOf(core, text);
}

vm::Atom Bodies::NetStream_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NetStream, {object, dispatcher});
    for (uint32_t id : {ClassId::NetStreamInfo, ClassId::NetStreamMulticastInfo, ClassId::NetStreamPlayTransitions,
                        ClassId::NetStreamAppendBytesAction})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NetMonitor, {object, dispatcher});
    vm::ClassClosure* event = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::Event);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NetMonitorEvent, {object, event});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNetStream
