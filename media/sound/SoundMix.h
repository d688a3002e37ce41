#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace display {
class ScriptThread;
}

namespace player {
class CriticalSection;
}

namespace media {

class CSoundChannel;
class SoundPlayer;
struct SoundData;

// The process-wide sound mixer: admits channels within fixed limits, stops them by owner,
// player, timeline or descriptor, mixes them into device buffers on the output's thread and
// hands finished ones back to their players. The device itself is the subclass's.
class SoundMix
{
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxBuffers = 8;
    static constexpr int kSpectrumFrames = 512;
    enum PlaybackMode { kMedia = 0, kVoice = 1, kAmbient = 2 };

    struct MixBufferRecord
    {
        int32_t state = 0; // 0 free, 1 filled
        uint8_t* data = nullptr;
        int32_t bytes = 0;
        int32_t index = 0;
    };

    struct SpectrumSnapshot
    {
        int16_t left[kSpectrumFrames] = {};
        int16_t right[kSpectrumFrames] = {};
        const void* owners[kMaxChannels] = {};
    };

    SoundMix();
    virtual ~SoundMix();
    SoundMix(const SoundMix&) = delete;
    SoundMix& operator=(const SoundMix&) = delete;

    // Binds the mixer to the sound lock it shares with its players and asks the device for its
    // format.
    void init(player::CriticalSection& soundLock);
    player::CriticalSection& soundLock() const { return *lock_; }

    bool addChannel(CSoundChannel* channel, int32_t contentVersion);
    void removeStopped();
    void prepareStarts(SoundPlayer* player);
    bool prepareChannel(CSoundChannel* channel);
    // Flags one channel and drops it from the list.
    void stopChannel(CSoundChannel* channel);
    // Takes a channel out of the list without touching its references.
    void unlink(CSoundChannel* channel);

    void stopDescriptor(const SoundData* descriptor);
    void stopPlayer(const SoundPlayer* player);
    void stopOwner(const void* ownerKey);
    // Channels playing for a movie that is being unloaded.
    void stopMovie(const void* movie);
    // Channels started by the timeline; with a name, only the movie sounds of that name
    // (ASCII case ignored).
    void stopTimelineSounds(const display::ScriptThread* timeline, const char* name);
    bool isPlaying(const SoundData* descriptor) const;
    // True when a playing channel's security context is neither the caller's nor one mayAccess
    // lets the caller reach. The mixer only compares: the access rule is its caller's.
    bool areSoundsInaccessible(const void* caller, const std::function<bool(const void* context)>& mayAccess) const;
    // Channels transformed by a removed timeline take the movie's root instead (none when the
    // root itself goes).
    void timelineRemoved(display::ScriptThread* removed, display::ScriptThread* root);
    // The output closes when every channel belongs to the pausing player (sound players sharing
    // its state); on resuming, its first channel fades in as the output opens again.
    void pausePlayer(const SoundPlayer* player);
    void resumePlayer(const SoundPlayer* player);
    void startOutput();
    void stopOutput();
    void checkIdle();
    void setPlaybackMode(int32_t mode);
    int32_t playbackMode() const { return playbackMode_; }
    // Stops everything, closes the device and frees the buffers.
    void destroy();

    // Buffer management, under the sound lock, for the device output.
    void allocateBuffers();
    void addBuffer(int index);
    void releaseBuffer(int index);
    bool isBufferFree(int index) const;
    void bufferSubmitted(int index, int32_t delayMs);
    uint8_t* nextScratch();
    // Makes every channel's scratch buffer now, so mixing never allocates.
    void allocateScratch();
    // On the output's thread: reports the buffer's previous play to its channels, then fills it
    // (silence or a mix) and submits it.
    void fillBuffer(int index, bool silent);
    // Produces one device buffer from every playing channel.
    void mix(int index);

    int32_t framesPerMixBuffer() const { return framesPerMixBuffer_; }
    int32_t mixBufferBytes() const { return mixBufferBytes_; }
    int32_t mixBufferCount() const { return mixBufferCount_; }
    int32_t silentMixes() const { return silentMixes_; }
    uint32_t deviceFormatWord() const { return deviceFormat_; }
    const MixBufferRecord& bufferRecord(int index) const { return records_[index]; }
    CSoundChannel* channels() const { return channels_; }
    // A copy of the last mix's first frames, taken under the lock.
    SpectrumSnapshot spectrum() const;
    bool spectrumCapture() const { return spectrumCapture_; }

    // The device, implemented by the output.
    virtual void setUseSpeakerphoneForVoice(bool use) { useSpeakerphone_ = use; }
    virtual bool useSpeakerphoneForVoice() const { return useSpeakerphone_; }
    virtual bool mayCloseWhenIdle() const { return false; }
    virtual void applyAudioCategory() {}
    // The application went to the background with its sound allowed to go on, and came back:
    // meanwhile the device keeps its output buffers queued.
    virtual void enterBackground() {}
    virtual void leaveBackground() {}
    virtual bool openDevice() = 0;
    virtual bool closeDevice() = 0;
    // Format word, buffer count and device buffer bytes.
    virtual void deviceFormat(uint32_t& format, int32_t& count, int32_t& bytes) = 0;
    virtual void shutdown() {}
    virtual bool isOpen() const = 0;
    virtual void addBufferHook(int) {}
    virtual void prepareBuffer(MixBufferRecord&) {}
    virtual void submitBuffer(MixBufferRecord& record) = 0;

protected:
    bool useSpeakerphone_ = false;

private:
    template <typename Match>
    void stopMatching(Match match);
    void flagAll();
    void freeBuffers();
    // Pulls one channel's frames at its own format into scratch (null: frames are skipped).
    void pullEventSound(CSoundChannel* channel, uint8_t* scratch, int32_t frames);
    void pullScriptSound(CSoundChannel* channel, uint8_t* scratch, int32_t frames, int index);
    void pullStream(CSoundChannel* channel, uint8_t* scratch, int32_t frames, int index);
    void toDeviceFormat(CSoundChannel* channel, uint8_t* scratch);
    void applyEnvelope(CSoundChannel* channel, int16_t* samples);
    void applyTransform(CSoundChannel* channel, int16_t* samples);
    void measurePeaks(CSoundChannel* channel, const int16_t* samples);
    void sumInto(int16_t* output);

    player::CriticalSection* lock_ = nullptr;
    CSoundChannel* channels_ = nullptr;
    int32_t silentMixes_ = 0;
    int32_t framesPerMixBuffer_ = 1024;
    int32_t mixBufferCount_ = 4;
    uint8_t idle_ = 0;
    uint8_t starting_ = 0;
    int32_t deviceFramesPerBuffer_ = 0;
    int32_t mixBufferBytes_ = 0;
    std::unique_ptr<uint8_t[]> buffers_[kMaxBuffers];
    int32_t scratchBytes_ = 0;
    int32_t scratchUsed_ = 0;
    std::unique_ptr<uint8_t[]> scratch_[kMaxChannels];
    bool spectrumCapture_ = false;
    SpectrumSnapshot spectrum_;
    const void* mixOwners_[kMaxChannels] = {};
    MixBufferRecord records_[kMaxBuffers];
    uint32_t deviceFormat_ = 0;
    int32_t bufferPlayTicks_[kMaxBuffers] = {};
    uint8_t stopPending_ = 0;
    uint8_t completionPending_ = 0;
    int32_t playbackMode_ = kMedia;
};

} // namespace media
