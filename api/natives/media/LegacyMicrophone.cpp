// The Microphone natives of first-generation content (class 2104): the settings of the device
// behind each Microphone object, its getters on the class's prototype, and get and names.
#include "api/natives/media/MicrophoneInstance.h"

#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundHost.h"
#include "player/core/script/PlayerSystemServices.h"

#include "diagnostics/SettingsManager.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/LegacyRuntime.h"

#include <algorithm>
#include <iterator>

namespace api {

namespace {

using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

constexpr int32_t kMicrophoneNativeClass = 2104;
constexpr int32_t kMicrophoneFirstGetter = 100;
constexpr int32_t kMicrophoneGet = 200;
constexpr int32_t kMicrophoneNames = 201;

enum MicrophoneSetter : int32_t {
    kSetSilenceLevel,
    kSetRate,
    kSetGain,
    kSetUseEchoSuppression,
    kSetCodec,
    kSetFramesPerPacket,
    kSetEncodeQuality,
};

// By their call numbers from 100; the last three are for content of version 10 and later.
constexpr const char* kMicrophoneGetterNames[] = {"index", "activityLevel", "name",    "silenceLevel", "silenceTimeout",  "rate",
                                        "gain",  "useEchoSuppression", "muted", "codec", "framesPerPacket", "encodeQuality"};
constexpr size_t kMicrophoneVersion10Getters = 3;

player::LegacyRuntime& microphoneCallRuntime(LegacyNativeCall& call)
{
    return *static_cast<player::LegacyRuntime*>(call.player);
}

} // namespace

MicrophoneInstance* MicrophoneInstanceManager::instanceForObject(const ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kMicrophone)
        return nullptr;
    for (Entry& entry : instances_) {
        if (entry.instance->legacyObject() == object)
            return entry.instance.get();
    }
    return nullptr;
}

ScriptObject* MicrophoneInstanceManager::getLegacy(int32_t index, player::LegacyRuntime& runtime)
{
    const bool isDefault = index == -1;
    if (isDefault)
        index = defaultIndex();
    for (Entry& entry : instances_) {
        MicrophoneInstance& instance = *entry.instance;
        ScriptObject* object = instance.legacyObject();
        if (object && instance.isDefault() == isDefault && instance.device().index() == index && runtime.canAccessObject(object, 0))
            return object;
    }
    MicrophoneInstance* instance = make(index, isDefault, nullptr);
    if (!instance)
        return nullptr;
    ScriptObject* object = runtime.newScriptObject(ScriptObject::kMicrophone);
    runtime.setClassByName(object, "Microphone");
    instance->setLegacyObject(object);
    ScriptObject* prototype = nullptr;
    ScriptAtom classFunction;
    ScriptAtom prototypeValue;
    if (runtime.getMemberByName(runtime.getGlobalObject(), "Microphone", classFunction) &&
        runtime.getMemberByName(legacy::LegacyContext::asObject(classFunction), "prototype", prototypeValue))
        prototype = legacy::LegacyContext::asObject(prototypeValue);
    // Without a Microphone class of the content's own the object carries its getters itself.
    defineLegacyGetters(prototype && object->proto() == prototype ? prototype : object, runtime);
    return object;
}

void MicrophoneInstanceManager::defineLegacyGetters(ScriptObject* holder, player::LegacyRuntime& runtime)
{
    if (holder == legacyGettersOn_)
        return;
    if (holder->kind() != ScriptObject::kMicrophone)
        legacyGettersOn_ = holder;
    const size_t count = std::size(kMicrophoneGetterNames) - (runtime.effectiveContentVersion() >= 10 ? 0 : kMicrophoneVersion10Getters);
    for (size_t i = 0; i < count; ++i) {
        ScriptAtom getter;
        runtime.makeNativeFunction(kMicrophoneNativeClass, uint32_t(kMicrophoneFirstGetter + int32_t(i)), false, getter);
        holder->addProperty(runtime.name(kMicrophoneGetterNames[i]), getter, ScriptAtom::null());
    }
}

void MicrophoneInstanceManager::legacyNative(LegacyNativeCall& call)
{
    player::LegacyRuntime& runtime = microphoneCallRuntime(call);
    if (call.word == kMicrophoneGet) {
        const bool byDefault = call.argumentCount < 1 || call.arguments[0] == ScriptAtom::undefined();
        ScriptObject* object = getLegacy(byDefault ? -1 : runtime.toInteger(call.arguments[0]), runtime);
        call.result = object ? player::LegacyRuntime::objectValue(object) : ScriptAtom::null();
        return;
    }
    if (call.word == kMicrophoneNames) {
        ScriptObject* list = runtime.newArray(0);
        for (const std::string& name : names())
            list->push(runtime.string(name.c_str()));
        call.result = player::LegacyRuntime::objectValue(list);
        return;
    }
    MicrophoneInstance* instance = instanceForObject(call.thisObject);
    if (!instance)
        return;
    if (call.word >= kMicrophoneFirstGetter && call.word < kMicrophoneFirstGetter + int32_t(std::size(kMicrophoneGetterNames)))
        legacyGetter(call, *instance, runtime);
    else if (call.word >= kSetSilenceLevel && call.word <= kSetEncodeQuality && call.argumentCount > 0)
        legacySetter(call, *instance, runtime);
}

void MicrophoneInstanceManager::attachLegacyAudio(display::SObject* clip, const ScriptObject* source)
{
    MicrophoneInstance* wanted = source ? instanceForObject(source) : nullptr;
    if (!clip || (source && !wanted))
        return;
    MicrophoneInstance* current = nullptr;
    for (Entry& entry : instances_) {
        if (entry.instance->hasClip(clip))
            current = entry.instance.get();
    }
    if (wanted == current)
        return;
    if (current)
        current->removeClip(clip);
    if (!wanted)
        return;
    SoundHost* sounds = player_.systemServices ? player_.systemServices->soundHost() : nullptr;
    wanted->addClip(clip, sounds ? &sounds->soundPlayer() : nullptr, current != nullptr, uint32_t(player_.clockMs()));
}

void MicrophoneInstanceManager::legacySetter(LegacyNativeCall& call, MicrophoneInstance& instance, player::LegacyRuntime& runtime)
{
    media::MicrophoneDevice& device = instance.device();
    const ScriptAtom value = call.arguments[0];
    switch (call.word) {
    case kSetSilenceLevel: {
        const double level = std::clamp(runtime.toNumber(value, false), 0.0, 100.0);
        device.setSilenceLevel(level, call.argumentCount > 1 ? runtime.toInteger(call.arguments[1]) : -1);
        break;
    }
    case kSetRate:
        device.setRate(runtime.toInteger(value));
        break;
    case kSetGain:
        device.setGain(runtime.toNumber(value, false));
        break;
    case kSetUseEchoSuppression:
        device.setUseEchoSuppression(runtime.toBooleanValue(value), true);
        break;
    case kSetCodec:
        // First-generation content hears of no unknown codec: the setting stays.
        device.setCodec(runtime.toText(value));
        break;
    case kSetFramesPerPacket:
        device.setFramesPerPacket(runtime.toInteger(value));
        break;
    case kSetEncodeQuality:
        device.setEncodeQuality(runtime.toInteger(value));
        break;
    default:
        break;
    }
}

void MicrophoneInstanceManager::legacyGetter(LegacyNativeCall& call, MicrophoneInstance& instance, player::LegacyRuntime& runtime)
{
    media::MicrophoneDevice& device = instance.device();
    const bool denied = player_.settings().deviceAccessDenied() != 0;
    switch (call.word - kMicrophoneFirstGetter) {
    case 0:
        call.result = runtime.number(device.index());
        break;
    case 1:
        call.result = runtime.number(denied ? -1 : device.activityLevel());
        break;
    case 2:
        // A device gone from the host keeps the name it had.
        call.result = runtime.string((device.index() < 0 ? device.name() : nameForIndex(device.index())).c_str());
        break;
    case 3:
        call.result = runtime.number(device.silenceLevel());
        break;
    case 4:
        call.result = runtime.number(device.silenceTimeout());
        break;
    case 5:
        call.result = runtime.number(device.rate());
        break;
    case 6:
        call.result = runtime.number(device.gain());
        break;
    case 7:
        call.result = runtime.number(device.useEchoSuppression() ? 1 : 0);
        break;
    case 8:
        call.result = ScriptAtom::makeBool(denied);
        break;
    case 9:
        call.result = runtime.string(device.codec().c_str());
        break;
    case 10:
        call.result = runtime.number(device.framesPerPacket());
        break;
    case 11:
        call.result = runtime.number(device.encodeQuality());
        break;
    default:
        break;
    }
}

} // namespace api
