#pragma once

#include "platform/host/av/ByteSource.h"
#include "platform/host/av/MediaReader.h"

#include <pthread.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform::at {
class AudioQueue;
struct AudioQueueBuffer;
}

namespace platform::av {

// The playing of one item: a worker thread opens the resource and decodes ahead into a few
// pictures and a sound ring; the item's time runs on the host clock at the rate while playing,
// the picture due at a time is the last one that starts at or before it, and the sound plays
// through an audio queue. Changes reach the notify function on the worker thread.
class Playback
{
public:
    enum class Change { opened, failed, bufferFlags, firstPicture, end };
    struct BufferFlags
    {
        bool empty = true;
        bool full = false;
        bool likelyToKeepUp = false;
        bool operator==(const BufferFlags&) const = default;
    };
    struct Due
    {
        double time = -1;
        PixelBufferRef buffer;
    };

    static constexpr size_t kPictures = 8;
    static constexpr size_t kSoundFrames = 4 * MediaReader::kOutputRate;
    // A file may store a stretch of pictures before their sound (fragmented MPEG-4, as playlist
    // segments often are): while the sound ring holds under a second, pictures are read on past
    // the ring, within this many bytes, so that the sound is there when its time comes.
    static constexpr size_t kPictureBytesAhead = size_t(64) << 20;

    Playback(std::string url, FileOpener opener, std::function<void(Change)> notify);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    void start();
    MediaInfo info() const;
    bool hasVideo() const;
    BufferFlags bufferFlags() const;

    float rate() const;
    void setRate(float rate);
    // Seconds of item time now, or at a monotonic host reading in nanoseconds.
    double currentTime() const;
    double timeAtHost(uint64_t hostNanoseconds) const;
    void seek(double seconds);
    // The picture due at the item time; none while the next picture is not decoded yet (so which
    // one is due is not known) or before the first picture.
    Due pictureAt(double itemTime);

private:
    void run();
    void play(MediaReader& reader);
    // The caller holds lock_.
    double timeAtLocked(uint64_t host) const;
    void anchorLocked(uint64_t host);
    void retireLocked(double now);
    bool wantsMoreLocked() const;
    BufferFlags flagsLocked() const;
    void updateFlagsLocked(std::vector<Change>& changes);
    uint64_t wakeDeadlineLocked(uint64_t now) const;
    void emit(std::vector<Change>& changes);
    void startSoundLocked();
    static void fillSound(void* userData, at::AudioQueue* queue, at::AudioQueueBuffer* buffer);

    std::string url_;
    FileOpener opener_;
    std::function<void(Change)> notify_;
    ReadInterrupt interrupt_;
    std::thread worker_;

    mutable pthread_mutex_t lock_;
    pthread_cond_t wake_;
    bool stopping_ = false;
    bool opened_ = false;
    bool ended_ = false;
    bool endSent_ = false;
    bool firstPictureSent_ = false;
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    bool seekPending_ = false;
    double seekTarget_ = 0;
    MediaInfo info_;
    float rate_ = 0;
    double anchorItem_ = 0;
    uint64_t anchorHost_ = 0;
    std::deque<MediaReader::Picture> pictures_;
    std::deque<int16_t> sound_;
    BufferFlags flags_;
    at::AudioQueue* soundQueue_ = nullptr;
};

} // namespace platform::av
