#pragma once

#include "api/natives/media/ScriptSoundPlayer.h"
#include "api/natives/media/SoundHost.h"
#include "api/natives/media/SoundUrlLoads.h"
#include "display/SoundServices.h"
#include "media/sound/AudioQueueSoundMix.h"
#include "media/sound/MovieSoundBridge.h"
#include "player/PlatformCriticalSection.h"
#include "player/core/FrameService.h"
#include "player/core/PlayerSoundOutput.h"

namespace player {
class CorePlayer;
}

namespace platform {

// The player's sound output: one mixer on the host's audio queue, the movie side's bridge into
// it (timeline and stream sounds) and the script side's sound player. Made before the player it
// serves and kept until after it, so that movies torn down with the player still reach it. The
// movies reach the bridge through it, so that unloading one also stops its script sounds.
class PlayerSoundHost final : public api::SoundHost,
                              public display::SoundServices,
                              public player::FrameService,
                              public player::PlayerSoundOutput
{
public:
    PlayerSoundHost();
    ~PlayerSoundHost() override;
    PlayerSoundHost(const PlayerSoundHost&) = delete;
    PlayerSoundHost& operator=(const PlayerSoundHost&) = delete;

    // The player's movies play through this host from now on, each frame services it and its
    // pauses reach the mixer.
    void attach(player::CorePlayer& player);
    void pauseSound() override;
    void resumeSound() override;
    void stopPlayerSounds() override;
    void playerGone() override;
    void setBackgroundMode(bool background) override;
    // Once a frame on the main thread: URL sound loads start, script channels get their samples
    // and completions, streaming timelines feed ahead, stopped channels leave the mixer.
    void serviceFrame() override;
    media::MovieSoundBridge& movieSounds() { return bridge_; }

    media::SoundMix* mixer() override { return &mix_; }
    api::ScriptSoundPlayer& soundPlayer() override { return scriptSounds_; }
    const media::SoundPlayer* movieSoundPlayer() override { return &bridge_; }
    std::shared_ptr<const media::SoundData> soundOfSymbol(display::SCharacter* symbol) override;
    int32_t rootContentVersion() override;
    player::SecurityContext* rootSecurityContext() override;
    int32_t soundAccess(player::SecurityContext* caller, player::SecurityContext* target) override;
    std::string contextUrl(player::SecurityContext* context) override;
    void playbackModeChanged(int32_t) override;
    // Started by the next frame's service on the player's data transport.
    std::unique_ptr<api::SoundStream> openStream(const api::SoundStreamRequest& request, api::SoundStreamClient& client) override;

    void defineSound(display::SCharacter* sound) override { bridge_.defineSound(sound); }
    void startSound(display::ScriptPlayer* movie, display::SCharacter* sound, const display::SoundInfo& info) override
    {
        bridge_.startSound(movie, sound, info);
    }
    int startStreamChannel(display::ScriptThread* timeline, uint8_t streamFormat, int64_t startSample44) override
    {
        return bridge_.startStreamChannel(timeline, streamFormat, startSample44);
    }
    void stopStreamChannel(int channel) override { bridge_.stopStreamChannel(channel); }
    int32_t channelFrame(int channel) const override { return bridge_.channelFrame(channel); }
    void decodeStreamBlock(int channel, const display::StreamBlock& block) override { bridge_.decodeStreamBlock(channel, block); }
    void movieUnloaded(display::ScriptPlayer* movie) override;
    bool startObjectSound(const display::ObjectSoundStart& start) override { return bridge_.startObjectSound(start); }
    void stopTimelineSounds(const display::ScriptThread* timeline, const char* name) override
    {
        bridge_.stopTimelineSounds(timeline, name);
    }
    int32_t objectSoundPosition(const display::ObjectSoundKey* owner) override { return bridge_.objectSoundPosition(owner); }
    display::StreamSoundTransform* globalSoundTransform() override { return bridge_.globalSoundTransform(); }
    // The caller is a player security context: first-generation sounds are judged as script's are.
    bool soundsInaccessibleTo(const void* caller) override;
    void stopSoundsAccessibleTo(const void* caller) override;

private:
    // What the timeline and script sides share as one player: its pause, and its record of
    // running sound, which its throttling consults.
    class PlayerState final : public media::PlayerSoundState
    {
    public:
        void soundStarted() override { count(true); }
        void soundStopped() override { count(false); }
        void count(bool starting);

        player::CorePlayer* player = nullptr;
    };

    player::CorePlayer* player_ = nullptr;
    PlayerState state_;
    player::PlatformCriticalSection lock_;
    media::AudioQueueSoundMix mix_;
    media::MovieSoundBridge bridge_{mix_};
    api::ScriptSoundPlayer scriptSounds_{mix_};
    api::SoundUrlLoads urlLoads_;
};

} // namespace platform
