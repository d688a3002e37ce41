#pragma once

// The interface every decoding object of a stream implements, the pipeline the engine plays
// through as much as each decoder inside it, and the records they pass between them.

#include <atomic>
#include <cstdint>
#include <string>

namespace net::stream {

class MediaComponent;
class MediaComponentEvents;
class PlanarFrame;
class StreamSample;
class StreamVideoSink;

// FLV codec ids and sound-format bytes (format x 16); kNoMedia stands for a stream without one.
enum : int32_t {
    kNoMedia = 2048,
    kCodecSorenson = 2,
    kCodecScreenVideo = 3,
    kCodecVp6 = 4,
    kCodecVp6Alpha = 5,
    kCodecScreenVideo2 = 6,
    kCodecAvc = 7,
    kSoundAac = 160,
};

// The largest picture side a decoder is made for again when a stream changes size; a stream that
// asks for more fails instead of allocating frames of a gigabyte and more.
constexpr int32_t kMaxStreamPictureSide = 4096;

// Codes decoders report through MediaComponentEvents::fail.
enum : int32_t { kFailAudio = 8, kFailVideo = 9 };
enum : int32_t { kFallbackError = 3, kPictureTooLarge = 30 };

struct StreamFormat
{
    int32_t videoCodec = kNoMedia;
    int32_t audioFormat = kNoMedia;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bufferLength = 0;
    MediaComponentEvents* events = nullptr;
    StreamVideoSink* videoSink = nullptr;
    // 1 the decoder hands out platform frames itself, 2 frames come through the frame record.
    int32_t outputMode = 2;
    // Bit 0: refuse decoders whose name says they are of the one platform vendor known to fail.
    uint32_t flags = 0;
    uint8_t displayFlags = 0;
    bool softwareOnly = false;
};

struct FormatDetails
{
    int32_t sampleRate = 44100;
    uint8_t bytesPerSample = 2;
    uint8_t channels = 2;
    int32_t sizeWord = 0;
    // 1 software, 2 or 3 accelerated.
    int32_t renderPath = 1;
    // Bit 0: the decoder hands out frames itself; bit 1: draw only after its first-frame mark.
    uint32_t flags = 0;
    // The speech formats set it: their PCM is mono 16-bit at a standard rate.
    int32_t privateWord = 0;
    std::string decoderName;

    int32_t bytesPerSecond() const { return sampleRate * bytesPerSample * channels; }
    // The sound format's rate index: 0 5.5, 1 11, 2 22, 3 44 kHz.
    int32_t rateIndex() const { return sampleRate <= 5512 ? 0 : sampleRate <= 11025 ? 1 : sampleRate <= 22050 ? 2 : 3; }
};

struct CapabilityRecord
{
    static constexpr int32_t kListCapacity = 16;
    int32_t videoCodecs[kListCapacity] = {};
    int32_t videoCount = 0;
    int32_t audioFormats[kListCapacity] = {};
    int32_t audioCount = 0;
    // Bit 2: the component can output textures.
    uint32_t flags = 0;
    uint32_t extra = 0;
};

struct StreamStatsRecord
{
    int32_t audioSamplesQueued = 0;
    int32_t videoSamplesQueued = 0;
    int32_t droppedFrames = 0;
    int32_t reserved = 0;
};

struct PcmRequest
{
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    int32_t time = -1;
    int32_t bytes = 0;
    // A read gives nothing until this many bytes are decoded, or the decoder can give no more
    // for now: sound that starts with the first piece of a packet still being decoded would
    // break off where the piece ends.
    int32_t minimum = 0;
};

// A 32-bit picture, top row first (screen video draws into one).
struct FrameBitmap
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t* pixels = nullptr;
};

// A decoded frame on its way to presentation; zeroed when free.
struct FrameRecord
{
    int32_t time = 0;
    PlanarFrame* planes = nullptr;
    FrameBitmap* bitmap = nullptr;
    int32_t colourSpace = 0;
    int32_t matrixIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The coded picture's bytes, which the rendered bit rate counts.
    int32_t codedBytes = 0;
    MediaComponent* owner = nullptr;

    bool empty() const { return !planes && !bitmap; }
};

// What a decoding object tells the engine; each call only records, the playback step acts.
class MediaComponentEvents
{
public:
    virtual ~MediaComponentEvents() = default;
    virtual void setRenderPath(int32_t) {}
    virtual void inputDrained(int32_t /*kind*/) {}
    virtual void dimensionChanged(int32_t, int32_t) {}
    virtual void reposition(int32_t /*time*/, const FormatDetails&) {}
    virtual void fail(int32_t /*kind*/, int32_t /*code*/) {}
    virtual void setState(int32_t) {}
    virtual void releaseFrameRequest() {}
    virtual void requestRender() {}
    virtual void replayRequest() {}
    virtual void firstFrameMark() {}
    virtual void setApplySync(bool) {}
};

// Reference counted; created with a count of 1. The base is a pipeline that does nothing.
class MediaComponent
{
public:
    MediaComponent() = default;
    MediaComponent(const MediaComponent&) = delete;
    MediaComponent& operator=(const MediaComponent&) = delete;

    int32_t addRef() { return count_.fetch_add(1) + 1; }
    int32_t release();

    virtual bool getCapabilities(CapabilityRecord&) { return true; }
    virtual bool open(const StreamFormat&, FormatDetails&) { return false; }
    virtual bool pushSample(StreamSample* sample, bool flag = false);
    virtual void getStats(StreamStatsRecord&) {}
    virtual void endOfInput() {}
    virtual void setBufferLength(int32_t) {}
    virtual bool reconfigure(const StreamFormat&, FormatDetails&) { return false; }
    virtual void setDisplayFlags(uint8_t) {}
    virtual void seek(int32_t) {}
    virtual bool stop(bool /*keepDecoder*/) { return false; }
    virtual bool canResume() { return true; }
    virtual bool getFrame(int32_t /*time*/, FrameRecord&, bool /*exact*/) { return false; }
    virtual void releaseFrame(FrameRecord&) {}
    virtual bool readAudio(PcmRequest&) { return false; }
    virtual int32_t currentTime(int32_t, double) { return 0; }
    virtual void pauseAt(int32_t, double) {}
    virtual void setVolume(int32_t) {}
    virtual void clearVideo() {}
    virtual void getVideoSize(int32_t&, int32_t&) {}
    virtual bool getCodecInfo(std::string&) { return false; }

protected:
    virtual ~MediaComponent() = default;

private:
    std::atomic<int32_t> count_ {1};
};

} // namespace net::stream
