#pragma once

#include "net/stream/FrameQueue.h"
#include "net/stream/MediaComponent.h"
#include "net/stream/PcmRing.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace net::stream {

// A format-change sample: the new audio format byte (or video codec id) and, for audio, the
// details the format decodes to.
StreamSample* makeFormatChange(int32_t kind, int32_t time, int32_t format, const FormatDetails& details);
bool readFormatChange(const StreamSample& sample, int32_t& format, FormatDetails& details);

// The pipeline a playing stream decodes through: an audio thread decoding into a ring of PCM, a
// video thread decoding into a one-frame queue, and the video decoder chosen for the codec from a
// fixed table (the platform's first, then the software adapters). The feeder pushes, the player
// thread takes frames and seeks, the mixer's thread reads PCM.
class ThreadedMediaComponent final : public MediaComponent
{
public:
    ThreadedMediaComponent();

    bool getCapabilities(CapabilityRecord& capabilities) override;
    bool open(const StreamFormat& format, FormatDetails& details) override;
    bool pushSample(StreamSample* sample, bool flag = false) override;
    void getStats(StreamStatsRecord& stats) override;
    void endOfInput() override;
    void setBufferLength(int32_t ms) override;
    bool reconfigure(const StreamFormat& format, FormatDetails& details) override;
    void setDisplayFlags(uint8_t flags) override;
    void seek(int32_t time) override;
    bool stop(bool keepDecoder) override;
    bool getFrame(int32_t time, FrameRecord& frame, bool exact) override;
    void releaseFrame(FrameRecord& frame) override;
    bool readAudio(PcmRequest& request) override;
    void setVolume(int32_t percent) override;
    void getVideoSize(int32_t& width, int32_t& height) override;
    bool getCodecInfo(std::string& text) override;

    bool threadsRunning() const { return audioRunning_.load() || videoRunning_.load(); }
    // How long the last stop waited for the threads, in ms.
    int32_t lastJoinMs() const { return lastJoinMs_; }
    int32_t videoDecoderIndex() const { return decoderIndex_; }

private:
    // What decoders report, passed on to the engine's events; errors are kept for the video thread.
    class DecoderHost final : public MediaComponentEvents
    {
    public:
        explicit DecoderHost(ThreadedMediaComponent& owner) : owner_(owner) {}
        void setRenderPath(int32_t path) override;
        void inputDrained(int32_t kind) override;
        void fail(int32_t kind, int32_t code) override;
        void releaseFrameRequest() override;
        void replayRequest() override;
        int32_t takeVideoError() { return videoError_.exchange(0); }
        int32_t audioError() const { return audioError_.load(); }

    private:
        ThreadedMediaComponent& owner_;
        std::atomic<int32_t> videoError_ {0};
        std::atomic<int32_t> audioError_ {0};
    };

    ~ThreadedMediaComponent() override;

    MediaComponentEvents* events() const { return format_.events; }
    bool hasAudio() const { return format_.audioFormat != kNoMedia; }
    bool hasVideo() const { return format_.videoCodec != kNoMedia; }
    // Under the decoder lock.
    bool selectDecoder(int32_t start);
    void releaseDecoder();
    void startThreads();
    void stopThreads();
    void shutdown(bool keepVideoDecoder);
    void audioLoop();
    void videoLoop();
    bool audioPass();
    // True when the sample was consumed.
    bool handleVideoSample(StreamSample* sample);
    void wakeVideo();

    StreamFormat format_;
    FormatDetails details_;
    DecoderHost host_ {*this};
    DecoderInputQueue audioQueue_;
    DecoderInputQueue videoQueue_;
    std::recursive_mutex decoderLock_;
    std::mutex controlLock_;
    MediaComponent* videoDecoder_ = nullptr;
    int32_t decoderIndex_ = -1;
    MediaComponent* audioDecoder_ = nullptr;
    std::unique_ptr<PcmRing> ring_;
    // Percent of the decoded level the ring hands out.
    int32_t volume_ = 100;
    std::unique_ptr<FrameQueue> frames_;
    StreamSample* avcConfiguration_ = nullptr;
    StreamSample* heldAudio_ = nullptr;
    StreamSample* heldVideo_ = nullptr;
    std::thread audioThread_;
    std::thread videoThread_;
    std::atomic<bool> audioRunning_ {false};
    std::atomic<bool> videoRunning_ {false};
    WakeSignal audioWake_;
    WakeSignal videoWake_;
    std::atomic<int32_t> bufferLength_ {0};
    // Audio samples pushed, and the count the audio thread had seen when it last found nothing
    // more to decode (or no room for it): equal, the ring holds all the sound it can for now.
    std::atomic<uint32_t> audioPushes_ {0};
    std::atomic<uint32_t> audioSettledAt_ {0};
    uint8_t displayFlags_ = 0;
    std::atomic<int32_t> requestedTime_ {0};
    int32_t seekTime_ = -1;
    std::atomic<bool> inputEnded_ {false};
    bool audioTold_ = false;
    bool videoTold_ = false;
    bool fallback_ = false;
    int32_t renderPath_ = 1;
    uint32_t decoderFlags_ = 0;
    std::atomic<int32_t> framesSkipped_ {0};
    int32_t lastJoinMs_ = 0;
};

} // namespace net::stream
