#pragma once

#include "legacy/HeldValue.h"
#include "media/microphone/MicrophoneDevice.h"
#include "media/sound/SoundXform.h"
#include "player/core/PlayerMicrophones.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
class ScriptThread;
class SObject;
struct DisplayObjectHandle;
}

namespace gc {
class HeldObject;
}

namespace legacy {
class ScriptObject;
}

namespace media {
class SoundPlayer;
class StreamAudioPlayer;
}

namespace player {
class CorePlayer;
class LegacyRuntime;
struct ScriptPlayerHandle;
}

namespace api {

class MicrophoneClass;
class MicrophoneObject;

// A net stream that publishes a microphone: it gets the plain packets, with its own stream id.
class MicrophonePublisher
{
public:
    virtual ~MicrophonePublisher() = default;
    // Only a stream in its publishing state sends.
    virtual bool publishing() = 0;
    virtual uint32_t streamId() = 0;
    // Takes the message's reference; time is -1 for the empty message of a pause. Called on the
    // capture thread.
    virtual void publish(media::StreamMessage* message, int32_t time) = 0;
    // The instance goes while the stream still publishes it: the stream forgets it.
    virtual void microphoneGone() {}
};

// One device as one player asked for it: the script Microphone that stands for it, the transform
// its loopback plays with, the streams that publish it and the movies that hear it. The capture
// thread delivers packets and activity changes here; the main thread turns them into events.
class MicrophoneInstance final : public media::MicrophoneListener
{
public:
    MicrophoneInstance(player::CorePlayer& player, media::MicrophoneDevice& device, bool isDefault);
    ~MicrophoneInstance() override;
    MicrophoneInstance(const MicrophoneInstance&) = delete;
    MicrophoneInstance& operator=(const MicrophoneInstance&) = delete;

    media::MicrophoneDevice& device() { return device_; }
    bool isDefault() const { return isDefault_; }
    MicrophoneObject* object() const;
    // The script Microphone of this instance, held for as long as the instance lives.
    void setObject(MicrophoneObject* object);
    // The first-generation Microphone that stands for this instance instead; the player's
    // legacy values live as long as the player, so it is not held.
    legacy::ScriptObject* legacyObject() const { return legacyObject_; }
    void setLegacyObject(legacy::ScriptObject* object) { legacyObject_ = object; }

    media::SoundXform soundTransform();
    void setSoundTransform(const media::SoundXform& transform);

    void addStream(MicrophonePublisher* stream);
    void removeStream(MicrophonePublisher* stream);
    // One movie hears the microphone at a time: linking another drops the first. The movie's
    // player plays it with the player's sound transform and decoders.
    void addLoopback(display::ScriptPlayer* movie, media::SoundPlayer* sounds);
    void removeLoopback(display::ScriptPlayer* movie);
    bool hasLoopback(display::ScriptPlayer* movie);
    // First-generation clips hear the microphone as their audio source, any number at once, each
    // under its own timeline's transforms, for as long as the clip lives. A clip that had no
    // source before starts with an empty audio message stamped `startTime`.
    void addClip(display::SObject* clip, media::SoundPlayer* sounds, bool hadSource, uint32_t startTime);
    void removeClip(const display::SObject* clip);
    bool hasClip(const display::SObject* clip);
    // The script object gained or lost its "sampleData" listeners.
    void sampleListenersChanged();

    // Main thread, once a frame: the packets for the movie that hears the microphone, the
    // activity event, then the samples kept for "sampleData".
    void playLoopback();
    void dispatchActivity();
    void flushSampleData();

    // --- media::MicrophoneListener (capture thread) ---
    int32_t targetCount() override;
    bool wantsSampleData() override { return wantsSampleData_; }
    void deliver(media::StreamMessage* message, uint32_t timestamp) override;
    void activityChanged() override { activityPending_ = true; }

private:
    // The capture thread queues the packets; the main thread plays them, as the stream audio
    // player wants, and only while the movie (or, for a clip's, the clip) is still there.
    struct Loopback
    {
        Loopback(display::ScriptPlayer* movie, media::SoundPlayer* sounds);
        Loopback(display::SObject* clip, media::SoundPlayer* sounds);
        ~Loopback();
        Loopback(const Loopback&) = delete;
        Loopback& operator=(const Loopback&) = delete;
        display::ScriptPlayer* movie() const;
        display::SObject* clip() const;
        // The timeline the audio plays under; null once its movie or clip went.
        const display::ScriptThread* timeline() const;

        player::ScriptPlayerHandle* handle = nullptr;
        display::DisplayObjectHandle* clipHandle = nullptr;
        std::unique_ptr<media::StreamAudioPlayer> player;
        std::vector<media::StreamMessage*> pending;
    };

    bool accessDenied();
    // Under the lock: the loopbacks that match, taken out.
    template <typename Match>
    std::list<std::unique_ptr<Loopback>> takeWhere(Match match);
    // Takes out the loopbacks that match; the capture follows.
    template <typename Match>
    void removeWhere(Match match);

    player::CorePlayer& player_;
    media::MicrophoneDevice& device_;
    const bool isDefault_;
    std::unique_ptr<gc::HeldObject> object_;
    legacy::HeldScriptObject legacyObject_;
    std::atomic<bool> activityPending_ {false};
    std::atomic<bool> wantsSampleData_ {false};
    // Read by the capture thread, which never touches the object itself.
    std::atomic<bool> hasObject_ {false};
    // Guards the targets and the transform: the capture thread reads them while it delivers.
    std::mutex lock_;
    media::SoundXform soundTransform_;
    std::list<MicrophonePublisher*> streams_;
    std::list<std::unique_ptr<Loopback>> loopbacks_;
    std::vector<int16_t> samples_;
};

// A player's microphone instances over the process's devices: finds and makes them, names the
// devices and picks the default one.
class MicrophoneInstanceManager final : public player::PlayerMicrophones
{
public:
    MicrophoneInstanceManager(player::CorePlayer& player, media::MicrophoneManager& devices);
    ~MicrophoneInstanceManager() override;
    MicrophoneInstanceManager(const MicrophoneInstanceManager&) = delete;
    MicrophoneInstanceManager& operator=(const MicrophoneInstanceManager&) = delete;

    // The player's manager, made on first use over its platform factory's devices.
    static MicrophoneInstanceManager& of(player::CorePlayer& player);

    // The instance of device `index` (-1: the default device) that a class hands out, made when
    // the class has none; null for an index outside the devices.
    MicrophoneInstance* get(int32_t index, const MicrophoneClass* owner);
    // The owner of an instance made by get.
    const MicrophoneClass* ownerOf(const MicrophoneInstance* instance) const;
    std::vector<std::string> names();
    std::string nameForIndex(int32_t index);
    int32_t defaultIndex();
    int32_t deviceCount();
    // Enumerates the devices again; those gone but still used here stay listed with index -1.
    void refresh();
    // The unloaded movie no longer hears any microphone.
    void releaseLoopback(display::ScriptPlayer* movie);
    void poll() override;

    // --- first-generation content ---
    void legacyNative(legacy::LegacyNativeCall& call) override;
    void attachLegacyAudio(display::SObject* clip, const legacy::ScriptObject* source) override;
    // The instance of this player behind a first-generation Microphone object, or null.
    MicrophoneInstance* instanceForObject(const legacy::ScriptObject* object);
    // The Microphone object of device `index` (-1: the default) for the calling code, made when
    // none it may reach exists; null for an index outside the devices.
    legacy::ScriptObject* getLegacy(int32_t index, player::LegacyRuntime& runtime);

private:
    struct Entry
    {
        std::unique_ptr<MicrophoneInstance> instance;
        const MicrophoneClass* owner;
    };

    double defaultGain();
    bool defaultEchoSuppression();
    MicrophoneInstance* make(int32_t index, bool isDefault, const MicrophoneClass* owner);
    void legacyGetter(legacy::LegacyNativeCall& call, MicrophoneInstance& instance, player::LegacyRuntime& runtime);
    void legacySetter(legacy::LegacyNativeCall& call, MicrophoneInstance& instance, player::LegacyRuntime& runtime);
    void defineLegacyGetters(legacy::ScriptObject* holder, player::LegacyRuntime& runtime);

    player::CorePlayer& player_;
    media::MicrophoneManager& devices_;
    std::list<Entry> instances_;
    int32_t deviceCount_ = -1;
    int32_t defaultIndex_ = -1;
    // Where the getters of first-generation Microphone objects went (the class's prototype).
    legacy::HeldScriptObject legacyGettersOn_;
};

} // namespace api
