#pragma once

#include "display/SoundServices.h"
#include "media/sound/SoundPlayer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace media {

class SoundMix;
struct SoundData;

// The timeline's own stream-sound transform first, then each enclosing timeline's outward.
SoundXform transformOfTimelineChain(const display::ScriptThread& timeline);

// The movie side's way into the mixer. Movie bytes live in a buffer that moves as the movie
// grows, so defined sounds and stream blocks are copied here and owned until nothing plays them.
// Stream blocks are pushed by the timeline's feeder on the main thread and taken by the mixer's
// pull on the output thread, both under the mixer's lock.
class MovieSoundBridge final : public display::SoundServices, public SoundPlayer
{
public:
    explicit MovieSoundBridge(SoundMix& mixer);
    ~MovieSoundBridge() override;
    MovieSoundBridge(const MovieSoundBridge&) = delete;
    MovieSoundBridge& operator=(const MovieSoundBridge&) = delete;

    void defineSound(display::SCharacter* sound) override;
    void startSound(display::ScriptPlayer* movie, display::SCharacter* sound, const display::SoundInfo& info) override;
    int startStreamChannel(display::ScriptThread* timeline, uint8_t streamFormat, int64_t startSample44) override;
    void stopStreamChannel(int channel) override;
    int32_t channelFrame(int channel) const override;
    void decodeStreamBlock(int channel, const display::StreamBlock& block) override;
    bool startObjectSound(const display::ObjectSoundStart& start) override;
    void stopTimelineSounds(const display::ScriptThread* timeline, const char* name) override;
    // Knowing no access rule, the bridge takes every movie's sounds for the caller's.
    void stopSoundsAccessibleTo(const void* caller) override;
    void stopStreamSounds();
    int32_t objectSoundPosition(const display::ObjectSoundKey* owner) override;
    display::StreamSoundTransform* globalSoundTransform() override { return &globalTransform_; }

    // The sound a character defined, or null. A script sound bound to the symbol copies the
    // descriptor and holds this pointer, which keeps the samples after the movie is unloaded.
    std::shared_ptr<const SoundData> definedSound(const display::ScriptPlayer* movie, uint16_t id) const;
    // Main thread, once a frame: each streaming timeline takes up the sound transforms of its
    // timeline chain and feeds blocks until this many 44.1 kHz frames wait ahead of the mixer, or
    // its feeder has nothing more.
    void feedStreams(int32_t framesAhead = kFeedAheadFrames);
    // Stops every channel playing for a movie that is being unloaded and forgets its sounds.
    void movieUnloaded(display::ScriptPlayer* movie) override;
    // Stream channels open now.
    size_t streamCount() const { return streams_.size(); }
    // Channels held for sound objects.
    size_t objectSoundCount() const { return objectChannels_.size(); }
    // 44.1 kHz frames of a stream fed but not yet taken by the mixer.
    int64_t framesWaiting(int channel) const;

    void queueCompletion(CSoundChannel* channel) override;
    // The player's global transform (set from script, then the first-generation one) applies to
    // the movies' sounds too.
    void setTransformSource(const SoundPlayer* source) { transformSource_ = source; }
    SoundXform soundTransform() const override;

    static constexpr int32_t kFeedAheadFrames = 8192;

private:
    struct DefinedSound;
    struct Stream;
    struct ObjectChannel {
        std::weak_ptr<const display::ObjectSoundKey> owner;
        CSoundChannel* channel;
    };

    static bool pullBlock(CSoundChannel* channel);
    Stream* findStream(int channel) const;
    void closeStream(int channel);
    // Lets go of the channels whose sound objects went once they no longer play.
    void releaseOrphanedObjectSounds();

    SoundMix& mixer_;
    std::map<std::pair<const display::ScriptPlayer*, uint16_t>, std::shared_ptr<DefinedSound>> sounds_;
    std::map<int, std::unique_ptr<Stream>> streams_;
    // The latest channel each sound object started, held until it starts another, or until it has
    // gone and the channel has stopped.
    std::map<const display::ObjectSoundKey*, ObjectChannel> objectChannels_;
    display::StreamSoundTransform globalTransform_;
    int nextStream_ = 1;
    const SoundPlayer* transformSource_ = nullptr;
};

} // namespace media
