// The compiled members of the sound classes: the Sound constructor and load with its context,
// SoundLoaderContext, the pan arithmetic of SoundTransform and the SampleDataEvent fields.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureMediaBodies.h"

#include "api/natives/media/CameraClass.h"
#include "api/natives/media/MicrophoneClass.h"
#include "api/natives/media/SoundObject.h"
#include "api/natives/media/SoundTransformObject.h"
#include "api/natives/events/EventObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureMedia {

static_assert(MicrophoneClass::kClassId == PlayerApiFixtureBlock::ClassId::Microphone);

namespace {

player::PlayerToplevel* playerToplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

void setField(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(self->toAtom(), env->core()->internConstantString(name), value);
}

vm::Atom getField(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    return env->toplevel()->getPublicProperty(self->toAtom(), env->core()->internConstantString(name));
}

} // namespace

vm::Atom Bodies::Sound_construct(vm::VMObject* self, vm::VMObject* stream, vm::VMObject* context, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<SoundObject*>(self)->initialize(nullptr);
    return Sound_load(self, stream, context, env);
}

vm::Atom Bodies::Sound_load(vm::VMObject* self, vm::VMObject* stream, vm::VMObject* context, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* resolved = Sound__buildLoaderContext(self, context, env);
    if (!resolved)
        env->toplevel()->throwTypeError(1009);
    const bool checkPolicyFile = env->core()->atomToBoolean(getField(resolved, env, "checkPolicyFile"));
    const double bufferTime = env->core()->atomToNumber(getField(resolved, env, "bufferTime"));
    static_cast<SoundObject*>(self)->_load(stream, checkPolicyFile, bufferTime);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Sound__buildLoaderContext(vm::VMObject*, vm::VMObject* context, vm::MethodEnv* env)
{
    if (context)
        return context;
    vm::ClassClosure* contextClass = playerToplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::SoundLoaderContext);
    vm::Atom argv[] = {contextClass->toAtom(), env->core()->doubleToAtom(1000), vm::kFalseAtom};
    return static_cast<vm::VMObject*>(vm::atomPointer(contextClass->construct(2, argv)));
}

vm::Atom Bodies::SoundChannel_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Camera_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Microphone_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::skellan_media_scanHardware(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    static_cast<CameraClass*>(playerToplevelOf(env)->playerClass(PlayerApiFixtureBlock::ClassId::Camera))->_scanHardware();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SoundMixer_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SoundTransform_construct(vm::VMObject* self, double volume, double panning, vm::MethodEnv*)
{
    auto* transform = static_cast<SoundTransformObject*>(self);
    transform->set_volume(volume);
    transform->setPan(panning);
    return vm::kUndefinedAtom;
}

double Bodies::SoundTransform_get_pan(vm::VMObject* self, vm::MethodEnv*)
{
    return static_cast<SoundTransformObject*>(self)->pan();
}

vm::Atom Bodies::SoundTransform_set_pan(vm::VMObject* self, double panning, vm::MethodEnv*)
{
    static_cast<SoundTransformObject*>(self)->setPan(panning);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SoundLoaderContext_construct(vm::VMObject* self, double bufferTime, int32_t checkPolicyFile, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setField(self, env, "checkPolicyFile", checkPolicyFile ? vm::kTrueAtom : vm::kFalseAtom);
    setField(self, env, "bufferTime", env->core()->doubleToAtom(bufferTime));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ID3Info_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AudioPlaybackMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SoundCodec_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AudioDecoder_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SampleDataEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable,
                                           double position, vm::VMObject* data, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    playerToplevelOf(env)->checkNullArgument(type, "type");
    static_cast<EventObject*>(self)->initialize(type, bubbles != 0, cancelable != 0);
    setField(self, env, "position", env->core()->doubleToAtom(position));
    setField(self, env, "data", data ? data->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MicrophoneEnhancedOptions_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::VideoStreamSettings_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::H264VideoStreamSettings_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CameraPosition_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MicrophoneEnhancedMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::H264Profile_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::H264Level_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::VideoCodec_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Media_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    player::PlayerToplevel* toplevel = playerToplevelOf(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::ClassClosure* event = toplevel->playerClass(ClassId::Event);
    for (uint32_t id : {ClassId::Sound, ClassId::SoundChannel, ClassId::Camera, ClassId::Microphone})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    for (uint32_t id : {ClassId::SoundMixer, ClassId::SoundTransform, ClassId::SoundLoaderContext, ClassId::ID3Info,
                        ClassId::AudioPlaybackMode, ClassId::SoundCodec, ClassId::AudioDecoder})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SampleDataEvent, {object, event});
    for (uint32_t id : {ClassId::MicrophoneEnhancedOptions, ClassId::CameraPosition, ClassId::MicrophoneEnhancedMode,
                        ClassId::H264Profile, ClassId::H264Level, ClassId::VideoCodec})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* settings = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::VideoStreamSettings, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::H264VideoStreamSettings, {object, settings});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureMedia
