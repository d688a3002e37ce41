#pragma once

#include "media/sound/SoundPlayer.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace media {
class SoundMix;
}

namespace api {

// One player's side of the process-wide mixer for script sounds: the player's global transform
// and buffer time, the decoder of sample-data sounds, and the hand-over of the mixer's requests
// (more samples, a completed channel) to the main thread, where service() answers them.
class ScriptSoundPlayer final : public media::SoundPlayer
{
public:
    explicit ScriptSoundPlayer(media::SoundMix& mixer);
    ~ScriptSoundPlayer() override;
    ScriptSoundPlayer(const ScriptSoundPlayer&) = delete;
    ScriptSoundPlayer& operator=(const ScriptSoundPlayer&) = delete;

    media::SoundMix& mixer() const { return mixer_; }

    std::unique_ptr<media::SoundDecoder> createSoundDecoder(uint32_t codecId) override;
    void queueCompletion(media::CSoundChannel* channel) override;
    void requestSamples(media::CSoundChannel* channel) override;
    media::SoundXform soundTransform() const override;

    void setSoundTransform(const media::SoundXform& transform);
    int32_t bufferTime() const { return bufferTime_; }
    void setBufferTime(int32_t milliseconds) { bufferTime_ = milliseconds; }

    // Main thread, once a frame: starts waiting channels, asks the listeners of sample-data sounds
    // for more and reports completed channels ("soundComplete").
    void service();
    // Main thread: the channels of Sounds made by or bound to a movie being unloaded stop.
    void movieUnloaded(const void* movie);

private:
    // Takes the channels out of list under the lock; each keeps the reference it was queued with.
    std::vector<media::CSoundChannel*> take(std::vector<media::CSoundChannel*>& list);

    media::SoundMix& mixer_;
    mutable std::mutex lock_;
    media::SoundXform transform_;
    int32_t bufferTime_ = 0;
    std::vector<media::CSoundChannel*> sampleRequests_;
    std::vector<media::CSoundChannel*> completions_;
};

} // namespace api
