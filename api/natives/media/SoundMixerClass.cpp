#include "api/natives/media/SoundMixerClass.h"

#include "api/natives/media/AudioPlaybackMode.h"
#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundChannelObject.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundMixerObject.h"
#include "api/natives/media/SoundScript.h"
#include "api/natives/media/SoundSpectrum.h"
#include "api/natives/media/SoundTransformClass.h"
#include "api/natives/media/SoundTransformObject.h"

#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundMix.h"
#include "player/ScopedLock.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <vector>

namespace api {

SoundMixerClass::SoundMixerClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* SoundMixerClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SoundMixerClass>(classVTable);
}

vm::VMObject* SoundMixerClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<SoundMixerObject>(classObject);
}

player::PlayerToplevel* SoundMixerClass::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

SoundHost* SoundMixerClass::host() const
{
    return SoundScript::host(playerToplevel());
}

void SoundMixerClass::checkRootAccess()
{
    SoundHost* soundHost = host();
    if (!soundHost)
        return;
    player::PlayerToplevel* toplevel = playerToplevel();
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    player::SecurityContext* root = soundHost->rootSecurityContext();
    if (caller == root || soundHost->soundAccess(caller, root) == 1)
        return;
    toplevel->throwError(vm::kClassSecurityError, 2070, SoundScript::string(toplevel, soundHost->contextUrl(caller)),
                         SoundScript::string(toplevel, soundHost->contextUrl(root)));
}

void SoundMixerClass::stopAll()
{
    if (SoundHost* soundHost = host())
        stopSoundsAccessibleTo(*soundHost, playerToplevel()->currentSecurityContext());
}

void SoundMixerClass::stopSoundsAccessibleTo(SoundHost& host, player::SecurityContext* caller)
{
    media::SoundMix* mixer = host.mixer();
    if (!mixer)
        return;
    const media::SoundPlayer* own = &host.soundPlayer();
    const media::SoundPlayer* movies = host.movieSoundPlayer();
    // Script channels let go of their engine channels too, so they read as stopped.
    std::vector<SoundChannelObject*> stopped;
    {
        player::ScopedLock hold(mixer->soundLock());
        for (media::CSoundChannel* channel = mixer->channels(); channel; channel = channel->next) {
            auto* context = static_cast<player::SecurityContext*>(const_cast<void*>(channel->securityContext));
            const bool ofThisPlayer = channel->player == own || (movies && channel->player == movies);
            if (!ofThisPlayer || (context != caller && host.soundAccess(caller, context) != 1))
                continue;
            channel->stopRequested = 1;
            if (channel->scriptChannel)
                stopped.push_back(static_cast<SoundChannelObject*>(channel->scriptChannel));
        }
    }
    mixer->removeStopped();
    for (SoundChannelObject* channel : stopped)
        channel->stop();
}

bool SoundMixerClass::areSoundsInaccessible()
{
    SoundHost* soundHost = host();
    return soundHost && soundsInaccessibleTo(*soundHost, playerToplevel()->currentSecurityContext());
}

bool SoundMixerClass::soundsInaccessibleTo(SoundHost& host, player::SecurityContext* caller)
{
    media::SoundMix* mixer = host.mixer();
    return mixer && mixer->areSoundsInaccessible(caller, [&](const void* context) {
        return host.soundAccess(caller, static_cast<player::SecurityContext*>(const_cast<void*>(context))) == 1;
    });
}

vm::VMObject* SoundMixerClass::get_soundTransform()
{
    auto* transformClass = static_cast<SoundTransformClass*>(SoundScript::requireClass(playerToplevel(), "skellan.media.SoundTransform"));
    SoundTransformObject* transform = transformClass->newTransform();
    if (SoundHost* soundHost = host())
        transform->setValues(SoundTransformValues::fromXform(soundHost->soundPlayer().soundTransform()));
    return transform;
}

void SoundMixerClass::set_soundTransform(vm::VMObject* transform)
{
    playerToplevel()->checkNullArgument(transform, "sndTransform");
    checkRootAccess();
    if (SoundHost* soundHost = host())
        soundHost->soundPlayer().setSoundTransform(static_cast<SoundTransformObject*>(transform)->values().toXform());
}

int32_t SoundMixerClass::get_bufferTime()
{
    SoundHost* soundHost = host();
    return soundHost ? soundHost->soundPlayer().bufferTime() : 0;
}

void SoundMixerClass::set_bufferTime(int32_t milliseconds)
{
    playerToplevel()->checkNonNegative(milliseconds, "bufferTime");
    checkRootAccess();
    if (SoundHost* soundHost = host())
        soundHost->soundPlayer().setBufferTime(milliseconds);
}

vm::String* SoundMixerClass::get_audioPlaybackMode()
{
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    const char* name = AudioPlaybackMode::nameOf(mixer ? mixer->playbackMode() : media::SoundMix::kMedia);
    return name ? core()->internStringLatin1(name) : nullptr;
}

void SoundMixerClass::set_audioPlaybackMode(vm::String* modeName)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(modeName, "audioPlaybackMode");
    SoundHost* soundHost = host();
    const int32_t rootVersion = soundHost ? soundHost->rootContentVersion() : 0;
    const int32_t mode = AudioPlaybackMode::fromName(SoundScript::utf8(modeName).c_str(), rootVersion);
    if (mode < 0)
        toplevel->throwArgumentError(2004);
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    if (!mixer)
        return;
    mixer->setPlaybackMode(mode);
    soundHost->playbackModeChanged(mode);
}

bool SoundMixerClass::get_useSpeakerphoneForVoice()
{
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    return mixer && mixer->useSpeakerphoneForVoice();
}

void SoundMixerClass::set_useSpeakerphoneForVoice(bool use)
{
    SoundHost* soundHost = host();
    if (media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr)
        mixer->setUseSpeakerphoneForVoice(use);
}

void SoundMixerClass::computeSpectrum(vm::VMObject* outputArray, bool fftMode, int32_t stretchFactor)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(outputArray, "sound");
    toplevel->checkNonNegative(stretchFactor, "stretchFactor");
    SoundHost* soundHost = host();
    media::SoundMix* mixer = soundHost ? soundHost->mixer() : nullptr;
    media::SoundMix::SpectrumSnapshot snapshot;
    if (mixer) {
        snapshot = mixer->spectrum();
        player::SecurityContext* caller = toplevel->currentSecurityContext();
        for (const void* owner : snapshot.owners) {
            auto* context = static_cast<player::SecurityContext*>(const_cast<void*>(owner));
            if (!context || context == caller)
                continue;
            const int32_t code = soundHost->soundAccess(caller, context);
            if (code != 1)
                SoundScript::throwAccessError(toplevel, code, "SoundMixer.computeSpectrum", soundHost->contextUrl(caller),
                                              soundHost->contextUrl(context));
        }
    }
    float values[SoundSpectrum::kOutputValues];
    SoundSpectrum::compute(snapshot.left, snapshot.right, fftMode, stretchFactor, values);
    vm::ByteArrayObject* output = static_cast<vm::ByteArrayObject*>(outputArray);
    output->bytes().setLength(SoundSpectrum::kOutputValues * 4);
    output->bytes().setPosition(0);
    for (float value : values)
        output->writeFloat(value);
    output->bytes().setPosition(0);
}

} // namespace api
