#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include "media/sound/SoundXform.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace media {
class CSoundChannel;
class SoundMix;
}

namespace api {

class SoundObject;

// One playing instance of a Sound: it wraps an engine channel of the mixer from play until stop,
// the end of the sound or its own destruction. While it plays, its class keeps it alive, so a
// channel nobody holds still reports "soundComplete".
class SoundChannelObject : public EventDispatcherObject {
public:
    SoundChannelObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SoundChannelObject() override;

    // Starts the sound on the mixer; false when the mixer refuses it.
    bool start(SoundObject* sound, int32_t loops, double startTime);

    double get_position();
    vm::VMObject* get_soundTransform();
    void set_soundTransform(vm::VMObject* transform);
    void stop();
    double get_leftPeak();
    double get_rightPeak();

    SoundObject* sound() const { return sound_; }
    media::CSoundChannel* engineChannel() const { return channel_; }
    // The movie that made the channel's Sound, or null.
    display::ScriptPlayer* soundMovie() const;

    // Main thread: the sample-data pump of a channel whose Sound's listeners write its samples.
    static void pumpSamples(media::CSoundChannel* channel, media::SoundMix& mixer);
    // Main thread: the mixer finished the channel; its reference is taken over and released.
    static void completed(media::CSoundChannel* channel);

private:
    double peak(bool left);
    // Takes the engine channel out of the mixer and lets go of it and the Sound.
    void detach();

    media::SoundXform xform_;
    double lastPosition_ = 0;
    SoundObject* sound_ = nullptr;
    media::CSoundChannel* channel_ = nullptr;
};

} // namespace api
