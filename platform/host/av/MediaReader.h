#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/PixelBuffer.h"
#include "platform/host/av/SoundResampler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVDictionary;
struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::av {

// Media types of tracks ("vide", "soun", "text").
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
inline constexpr const char* kMediaTypeText = "text";

struct TrackInfo
{
    std::string mediaType;
    double naturalWidth = 0;
    double naturalHeight = 0;
    int64_t totalSampleDataLength = 0;
};

// What opening a resource learned: its tracks and duration (seconds, 0 when unknown).
struct MediaInfo
{
    std::vector<TrackInfo> tracks;
    double duration = 0;
};

// The demuxer and decoders of one resource over our byte sources: MPEG-4 files and HTTP Live
// Streaming playlists only, H.264 pictures as BGRA and AAC sound as 44.1 kHz stereo 16-bit.
// libavformat opens nothing itself: a playlist's segments come through `openSegment`, which
// admits only the playlist's own kind of location. Runs on one thread at a time.
class MediaReader
{
public:
    static constexpr int32_t kOutputRate = 44100;

    struct Picture
    {
        double time = 0;
        PixelBufferRef buffer;
    };
    using PictureSink = std::function<void(Picture)>;
    // Interleaved stereo samples and the time of the first.
    using SoundSink = std::function<void(const int16_t* samples, int32_t frames, double time)>;

    MediaReader(std::string url, FileOpener opener, ReadInterrupt& interrupt);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // Opens the container and reads its stream information; false for anything that cannot be played.
    bool open();
    const MediaInfo& info() const { return info_; }
    bool hasVideo() const { return videoStream_ >= 0; }
    bool hasAudio() const { return audioStream_ >= 0; }

    enum class Step { decoded, end, failed };
    // Reads one packet and hands what it decodes to the sinks; at the end the decoders are drained.
    Step step(const PictureSink& pictures, const SoundSink& sound);
    // To the key frame at or before the time; the decoders start over.
    bool seek(double seconds);

private:
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekPacket(void* opaque, int64_t offset, int whence);
    static int interruptCallback(void* opaque);
    static int openSegment(AVFormatContext* context, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
    static int closeSegment(AVFormatContext* context, AVIOContext* pb);
    AVIOContext* makeIo(std::unique_ptr<ByteSource> source);
    std::unique_ptr<ByteSource> openSource(const std::string& url);
    bool segmentAllowed(const std::string& url) const;
    bool openDecoder(int32_t stream, AVCodecContext*& decoder);
    void receive(AVCodecContext* decoder, const PictureSink& pictures, const SoundSink& sound);
    void emitPicture(const AVFrame& frame, const PictureSink& pictures);
    void emitSound(const AVFrame& frame, const SoundSink& sound);
    double frameTime(const AVFrame& frame, int32_t stream) const;

    std::string url_;
    std::string scheme_;
    FileOpener opener_;
    ReadInterrupt& interrupt_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SoundResampler resampler_ {kOutputRate};
    int32_t videoStream_ = -1;
    int32_t audioStream_ = -1;
    double origin_ = 0;
    bool draining_ = false;
    bool refused_ = false;
    MediaInfo info_;
};

} // namespace platform::av
