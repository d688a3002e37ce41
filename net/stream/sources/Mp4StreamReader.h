#pragma once

// The samples of an MP4-family file turned into the stream messages of the FLV tags that carry the
// same codecs, with the data messages scripts expect around them, so that a progressive stream
// plays MP4 files through the path of FLV files.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class Mp4Parser;
class StreamMessage;
class XmpScanner;
}

namespace net {

class ByteStream;

// What the reader needs of the progressive source it reads for.
class Mp4ReaderHost {
public:
    virtual ~Mp4ReaderHost() = default;
    // The cache (locked) cannot tell its reader position, or it stands at the known total.
    virtual bool readerAtEnd(int64_t total) = 0;
};

struct Mp4SampleRecord {
    int32_t time = 0;
    int64_t position = 0;
    int64_t size = 0;
    int32_t compositionOffset = 0;
    uint8_t kind = 0;
    uint8_t track = 0;
    // 0 not a sync sample, 1 a sync sample, 2 the parser's secondary marking.
    uint8_t syncKind = 0;
};

class Mp4StreamReader {
public:
    enum class Header { kUndecided, kReady, kNoSupportedTrack, kStructureInvalid };

    // What one worker pass did, for the source to turn into its flags and ring. The messages go
    // into the ring once the cache is unlocked: the source's lock is never taken under the cache's.
    struct Pass {
        std::vector<media::StreamMessage*> messages;
        int32_t time = -1;
        bool produced = false;
        bool end = false;
        bool seekDone = false;
        bool seekInvalid = false;
        // The seek ended (done or not): seeking no longer holds the reading back.
        bool seekSettled = false;
        uint32_t lastValidSeekTime = 0;
    };

    Mp4StreamReader(ByteStream& cache, Mp4ReaderHost& host);
    ~Mp4StreamReader();
    Mp4StreamReader(const Mp4StreamReader&) = delete;
    Mp4StreamReader& operator=(const Mp4StreamReader&) = delete;

    // With the cache locked. total: the known length of the file, -1 when unknown; finished: the
    // whole file is in the cache, so what is still undecided never will be.
    Header parseHeader(int64_t total, bool finished);
    void feedXmp(int64_t total);
    void readNext(int64_t total, Pass& pass);
    void seek(int32_t target, Pass& pass);
    void advance() { ++nextIndex_; }
    // Free ring slots a pass needs beyond its sample: the data samples re-sent after a seek.
    int resendCount() const { return resendCount_; }

private:
    media::StreamMessage* sampleMessage(const Mp4SampleRecord& record);
    media::StreamMessage* dataMessage(const Mp4SampleRecord& record, int32_t time);
    media::StreamMessage* newMessage(uint8_t type, int32_t time, const uint8_t* prefix, int32_t prefixSize, int64_t size);
    void pushBody(const std::vector<uint8_t>& body, Pass& pass);
    void resendConfigs(int32_t time, Pass& pass);
    void resendDataSamples(Pass& pass);

    ByteStream& cache_;
    Mp4ReaderHost& host_;
    std::unique_ptr<media::Mp4Parser> parser_;
    std::unique_ptr<media::XmpScanner> xmp_;
    std::vector<Mp4SampleRecord> table_;
    size_t nextIndex_ = 0;
    // onMetaData goes before the first record's message.
    bool metadataDue_ = false;
    bool xmpFeeding_ = true;
    bool xmpResend_ = true;
    std::array<const Mp4SampleRecord*, 64> trackResend_ {};
    int resendCount_ = 0;
    bool justSeeked_ = false;
    bool videoSeen_ = false;
    // Decoder configurations, newest first, and how far the table was scanned for them.
    std::vector<size_t> configs_;
    size_t scannedCount_ = 0;
};

} // namespace net
