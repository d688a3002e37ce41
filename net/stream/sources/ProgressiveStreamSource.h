#pragma once

// The media of a stream played without a streaming server: the bytes of a download (or of a local
// file) cached as they arrive, turned into stream messages by a worker thread as an RTMP server
// would send them, with seeking over an index of the tags read so far.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/stream/sources/Mp4StreamReader.h"

namespace media {
class StreamMessage;
}

namespace net {

class ByteStream;

// What a progressive source needs of the net stream that owns it.
class ProgressiveSourceEngine {
public:
    virtual ~ProgressiveSourceEngine() = default;
    // A status event of the stream; false when the stream let go of the source while hearing it.
    virtual bool sourceStatus(const char* code, const char* level, const std::string& details) = 0;
    // Caching the download failed: the stream closes, with no status event.
    virtual void closeForCacheFailure() = 0;
    virtual uint32_t bufferTimeMs() = 0;
    // The stream's queue takes no more for now.
    virtual bool queueFull() = 0;
    // Takes audio and video messages, and data messages.
    virtual void queueMedia(media::StreamMessage* message) = 0;
    virtual void queueData(media::StreamMessage* message) = 0;
    // In metadata-preload mode: a data message for the stream's script at once; false when the
    // stream let go of the source while its script heard it, or when the message ended the preload.
    virtual bool preloadData(media::StreamMessage* message) = 0;
    // No input follows: true when nothing is left to play (playback has stopped).
    virtual bool endInput() = 0;
    // Plays out what is queued even below the buffer time.
    virtual void startPlayingOut() = 0;
};

class ProgressiveStreamSource final : private Mp4ReaderHost {
public:
    // Notification and request flags.
    enum Flag : uint32_t {
        kOpenRequest = 0x1,
        kSeekPending = 0x4,
        kPlayStart = 0x8,
        kEndOfData = 0x10,
        kNotFound = 0x20,
        kInvalidSeekTime = 0x40,
        kSeekDone = 0x80,
        kStructureInvalid = 0x100,
        kNoSupportedTrack = 0x200,
    };
    static constexpr int kRingSize = 256;
    static constexpr int64_t kMaxPending = 67108864;

    // tempFolder: where the download's file cache goes; empty keeps it in memory.
    ProgressiveStreamSource(ProgressiveSourceEngine& engine, int32_t contentVersion, std::string tempFolder);
    ~ProgressiveStreamSource() override;
    ProgressiveStreamSource(const ProgressiveStreamSource&) = delete;
    ProgressiveStreamSource& operator=(const ProgressiveStreamSource&) = delete;

    // (Re)starts the source: a download's stream waits for its bytes; a local file is opened.
    void open(const std::string& localPath = std::string());
    // A chunk of the download; no bytes end it. A positive total is the announced length.
    void onData(const uint8_t* bytes, int64_t length, int64_t announcedTotal);
    // Player thread, once per network tick: status reports and messages to the stream. False
    // when the stream let go of the source during a report.
    bool tick();
    // Instead of tick while the stream preloads metadata: data messages go to the stream's
    // script, the rest is dropped, and media after data is marked by an empty data message;
    // false as soon as the engine's preloadData is.
    bool preloadTick();
    // Seeks to the time in milliseconds; the messages not yet taken go.
    void seek(int32_t milliseconds);
    void clearMessages();
    // Tests: run on the worker, with no lock held, each time it has taken a seek's target and
    // before it carries the seek out, so that a test can ask another seek in between.
    void setSeekTakenHookForTests(std::function<void()> hook);

    int64_t receivedLength();
    int64_t totalLength();

private:
    struct PendingChunk {
        std::vector<uint8_t> bytes;
        bool end = false;
    };
    struct IndexEntry {
        int32_t time = 0;
        int64_t position = 0;
        bool keyframe = false;
        // 6 an AVC sequence header, 9 an AAC one, 0 otherwise.
        uint16_t sequenceKind = 0;
    };
    enum Mode { kUnknown = 0, kFlv = 1, kMp4 = 2 };

    void workerMain();
    void wake();
    // Writes pending chunks to the cache in their order, a few or (all) every one; true while
    // chunks remain. A write that fails raises the cache failure and ends it.
    bool flushPending(std::unique_lock<std::mutex>& hold, bool all);
    // With the source's lock held and the cache locked: appends the bytes without the source's
    // lock, unlocks the cache, and keeps the new length or the failure.
    void appendToLockedCache(std::unique_lock<std::mutex>& hold, const uint8_t* bytes, int64_t length);
    // The cache's size became final: end of data when the reader stands at or past it.
    void finishDownload();
    // Under the lock: true once for a failed cache, which the stream is then told of.
    bool takeCacheFailure();
    // Player thread, no lock held: tells the stream of a failed cache; true when it did.
    bool closeOnCacheFailure();
    bool openSource(std::unique_lock<std::mutex>& hold);
    void sniff(std::unique_lock<std::mutex>& hold);
    // The reader cannot tell where it is, or stands at the known total (the cache is locked).
    bool readerAtEnd(int64_t total) override;
    // The MP4 reader's pass, with the source lock held on entry and exit.
    void mp4Pass(std::unique_lock<std::mutex>& hold);
    void readNext();
    void sendEndOfSequence();
    void seekStep();
    // Under the lock: a seek carried out (settled) for the request numbered `serial` ends the
    // pending seek unless another was asked since.
    void settleSeek(uint32_t serial, bool settled);
    void resendSequenceHeaders(int32_t time);
    media::StreamMessage* readTagAt(int64_t position);
    // Under the lock.
    bool pushMessage(media::StreamMessage* message);
    // Under the lock: a message the worker read, dropped when a seek came while it read.
    bool pushRead(media::StreamMessage* message);
    void releaseRing();
    int ringUsed() const;
    int32_t findIndexAtTime(int32_t time) const;
    void feedEngine();
    bool report(const char* code, const char* level, const std::string& details = std::string());

    ProgressiveSourceEngine& engine_;
    const int32_t contentVersion_;
    const std::string tempFolder_;

    std::mutex lock_;
    std::condition_variable wakeEvent_;
    bool woken_ = false;
    bool closing_ = false;
    std::thread worker_;

    std::array<media::StreamMessage*, kRingSize> ring_ {};
    int writeIndex_ = 0;
    int readIndex_ = 0;
    std::vector<PendingChunk> pending_;

    std::string localPath_;
    std::unique_ptr<ByteStream> cache_;
    bool fileCache_ = false;
    uint32_t flags_ = 0;
    int32_t seekTarget_ = 0;
    // Counts the seeks asked, so that the worker knows the one it carried out is the latest.
    uint32_t seekSerial_ = 0;
    std::function<void()> seekTakenHook_;
    int64_t totalLength_ = -1;
    int64_t receivedLength_ = 0;
    bool downloadFinished_ = false;
    // The worker cannot tell the stream itself: the stream closes on the player thread.
    bool cacheFailed_ = false;
    bool cacheFailureTold_ = false;
    uint32_t lastValidSeekTime_ = 0;
    // An empty data message went out since the last data message.
    bool dataMarkerSent_ = false;

    // Worker state: the reader and its index.
    bool busy_ = false;
    Mode mode_ = kUnknown;
    bool readError_ = false;
    bool videoSeen_ = false;
    bool sniffDone_ = false;
    std::vector<IndexEntry> index_;
    std::unique_ptr<Mp4StreamReader> mp4_;
    std::vector<size_t> sequenceHeaders_;
    size_t scannedCount_ = 0;
    bool justSeeked_ = false;
    size_t nextIndex_ = 0;
    bool eosPending_ = false;
    uint32_t eosTime_ = 0;
    int32_t lastVideoCodec_ = -1;
    int32_t passTime_ = -1;
    int64_t passPosition_ = 0;
    bool passKeyframe_ = false;
    uint16_t passSequenceKind_ = 0;
    bool passSeekDone_ = false;
    bool passEnd_ = false;
    bool passSeekInvalid_ = false;
};

} // namespace net
