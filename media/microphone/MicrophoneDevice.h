#pragma once

#include "media/sound/SoundData.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SpeexBits;
struct SpeexPreprocessState_;

namespace media {

class MicrophoneCapture;
class MicrophonePlatform;
class SoundMix;
class StreamMessage;

namespace Nellymoser {
struct Handle;
}

// Who listens to a microphone (a player's microphone instance): its publishing streams and
// loopback timelines, its interest in raw samples, and where the device's packets and activity
// changes go. Called on the capture thread under the device's instance lock.
class MicrophoneListener
{
public:
    virtual ~MicrophoneListener() = default;
    // 0, 1 or 2 for its publishing streams plus 0, 1 or 2 for its loopback timelines.
    virtual int32_t targetCount() = 0;
    virtual bool wantsSampleData() = 0;
    // Takes the message's reference.
    virtual void deliver(StreamMessage* message, uint32_t timestamp) = 0;
    // The device went silent or active: an activity event is due.
    virtual void activityChanged() = 0;
};

// One audio input of the device: the settings script code chooses, the sound format of the
// packets they give, and, while anybody listens, a capture thread that reads, measures, encodes
// and delivers packets.
class MicrophoneDevice
{
public:
    static constexpr int32_t kStopWaitMs = 2000;
    static constexpr int32_t kSampleDataCap = 2048000;

    MicrophoneDevice(MicrophonePlatform& platform, int32_t index, double defaultGain, bool defaultEchoSuppression,
                     SoundMix* mix = nullptr);
    ~MicrophoneDevice();
    MicrophoneDevice(const MicrophoneDevice&) = delete;
    MicrophoneDevice& operator=(const MicrophoneDevice&) = delete;

    void setRate(int32_t kHz);
    // True when the string names no supported codec (nothing changes then).
    bool setCodec(const std::string& codec);
    void setFramesPerPacket(int32_t frames);
    void setEncodeQuality(int32_t quality);
    void setNoiseSuppressionLevel(int32_t level);
    void setEnableVAD(int32_t enable);
    void setSilenceLevel(double level, int32_t timeout);
    void setGain(double gain);
    void setUseEchoSuppression(bool use, bool isExplicit);

    int32_t index() const { return index_; }
    void setIndex(int32_t index) { index_ = index; }
    const std::string& name() const { return name_; }
    bool silent();
    double silenceLevel();
    int32_t silenceTimeout();
    int32_t rate();
    double gain();
    float gainFactor();
    bool useEchoSuppression();
    std::string codec();
    int32_t framesPerPacket();
    int32_t encodeQuality();
    int32_t noiseSuppressionLevel();
    int32_t enableVAD();
    // 0-100, -1 while not capturing.
    double activityLevel();
    // The format word of the packets, and what the next packet will use when a change waits.
    uint32_t formatWord();
    int32_t pendingFormat();
    // Asked by the capture while it starts, with the settings lock held by configure.
    uint32_t captureFormat() const { return format_.format; }
    int32_t captureSampleRate() const;

    void attach(MicrophoneListener* listener);
    void detach(MicrophoneListener* listener);
    // Starts or stops the capture thread by the listeners' targets and sample-data interest.
    // leaving: the caller is about to go, so one count of its own does not keep the thread.
    void updateCapture(bool leaving);
    bool capturing() const { return thread_.joinable(); }
    bool stopRequested() const { return stopRequested_; }

    // Applies a waiting format change and starts the capture.
    bool configure();
    void stopCapture();

    // The raw samples kept for "sampleData" since the last take, and the total seen so far.
    void takeSampleData(std::vector<int16_t>& samples, int64_t& total);

private:
    void captureLoop();
    bool startCapture();
    void encodeAndSend(uint32_t timestamp);
    void deliver(StreamMessage* message, uint32_t timestamp);
    void appendSampleData(bool isSilent, const int16_t* samples, int32_t bytes);
    void notifyActivity();
    bool encodeSpeex(StreamMessage& message, int32_t frames);
    void releaseEncoders();
    void releaseSpeex();
    void stopThread();

    MicrophonePlatform& platform_;
    SoundMix* mix_;

    std::mutex instanceLock_;
    std::list<MicrophoneListener*> listeners_;
    std::thread thread_;
    std::atomic<bool> stopRequested_ {false};
    std::atomic<bool> threadRunning_ {false};

    int32_t index_;
    std::string name_;

    // Guards the settings below.
    std::mutex settingsLock_;
    bool silent_ = true;
    double silenceLevel_ = 10;
    int32_t silenceTimeout_ = 2000;
    int32_t rate_ = 8;
    double gain_ = 0;
    bool useEchoSuppression_ = false;
    bool echoDefault_ = true;
    float gainFactor_ = 0;
    std::mutex nellymoserLock_;
    Nellymoser::Handle* nellymoser_ = nullptr;
    std::string codec_ = "nellymoser";
    int32_t framesPerPacket_ = 2;
    int16_t comfortNoise_[320] = {};
    SpeexBits* speexBits_ = nullptr;
    SpeexPreprocessState_* preprocessor_ = nullptr;
    int32_t noiseSuppressionLevel_ = -30;
    int32_t enableVAD_ = 1;
    void* speexEncoder_ = nullptr;
    int32_t speexRate_ = 0;
    int32_t speexFrameSize_ = 0;
    int32_t encodeQuality_ = 6;
    SoundData format_;
    float activityMeasure_ = -1;
    int32_t pendingFormat_ = -1;
    int32_t fallbackFormat_ = 0;

    // Capture state of the thread.
    std::vector<int16_t> captureBuffer_;
    uint32_t nextTimestamp_ = 0;
    uint32_t timestampBase_ = 0;
    int32_t samplesSinceBase_ = 0;
    std::unique_ptr<MicrophoneCapture> capture_;

    std::mutex sampleDataLock_;
    std::vector<int16_t> sampleData_;
    int64_t sampleDataTotal_ = 0;
    std::atomic<bool> wantsSampleData_ {false};
};

// The process's microphones. A refresh re-enumerates the inputs and keeps the settings of devices
// still present (matched by name); devices gone but still in use stay listed with index -1.
class MicrophoneManager
{
public:
    explicit MicrophoneManager(MicrophonePlatform& platform, SoundMix* mix = nullptr) : platform_(platform), mix_(mix) {}
    ~MicrophoneManager();

    // The devices that disappeared; the caller keeps those still in use and deletes the rest.
    std::vector<std::unique_ptr<MicrophoneDevice>> refresh(double defaultGain, bool defaultEchoSuppression);
    void keep(std::unique_ptr<MicrophoneDevice> device);
    MicrophoneDevice* findOrCreate(int32_t index, double defaultGain, bool defaultEchoSuppression);
    MicrophoneDevice* find(int32_t index);
    MicrophonePlatform& platform() { return platform_; }
    bool refreshed() const { return refreshed_; }

private:
    MicrophonePlatform& platform_;
    SoundMix* mix_;
    std::mutex lock_;
    std::list<std::unique_ptr<MicrophoneDevice>> devices_;
    bool refreshed_ = false;
};

} // namespace media
