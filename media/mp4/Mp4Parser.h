#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// Random access to a stream's bytes as far as they have arrived. Every call answers false when it
// cannot do what was asked; size is the length of what is available so far.
class StreamByteSource {
public:
    virtual ~StreamByteSource() = default;
    virtual bool read(void* buffer, uint32_t length, uint32_t* got) = 0;
    virtual bool seek(int64_t offset, bool relative) = 0;
    virtual bool tell(int64_t* position) = 0;
    virtual bool size(int64_t* length) = 0;
};

// A file read through stdio; the whole file counts as available.
class FileByteSource final : public StreamByteSource {
public:
    explicit FileByteSource(const char* path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    bool read(void* buffer, uint32_t length, uint32_t* got) override;
    bool seek(int64_t offset, bool relative) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* length) override;

private:
    void* file_ = nullptr;
};

// Bytes in memory of which only the first `available` count as arrived: a download in progress.
class MemoryByteSource final : public StreamByteSource {
public:
    MemoryByteSource(const uint8_t* bytes, uint64_t length) : bytes_(bytes), length_(length), available_(length) {}

    void setAvailable(uint64_t available) { available_ = available < length_ ? available : length_; }
    bool read(void* buffer, uint32_t length, uint32_t* got) override;
    bool seek(int64_t offset, bool relative) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* length) override;

private:
    const uint8_t* bytes_;
    uint64_t length_;
    uint64_t available_;
    int64_t position_ = 0;
};

struct Mp4Tag {
    uint32_t code = 0;
    uint32_t dataType = 0;  // 0 implicit integers, 1 UTF-8 text, 13 JPEG, 14 PNG, 21 signed integers
    uint32_t valueCount = 0;
    int32_t values[64] = {};
    std::vector<char> text;  // NUL-terminated when present
    std::vector<uint8_t> blob;
    uint16_t language = 0;
};

struct Mp4Chapter {
    int64_t startTime = 0;
    char title[256] = {};
};

struct Mp4DownloadEntry {
    uint32_t rate = 0;
    uint32_t initialDelay = 0;
};

struct Mp4Font {
    uint16_t id = 0;
    char name[256] = {};
};

struct Mp4SampleDescription {
    uint32_t format = 0;
    uint32_t channels = 0;
    uint32_t sampleSize = 0;
    double sampleRate = 0;
    int32_t width = 0;
    int32_t height = 0;
    int64_t configOffset = 0;
    uint32_t configLength = 0;
    // Timed text.
    uint32_t displayFlags = 0;
    uint8_t horizontalJustification = 0;
    uint8_t verticalJustification = 0;
    uint32_t backgroundColor = 0;
    uint16_t boxTop = 0, boxLeft = 0, boxBottom = 0, boxRight = 0;
    uint16_t styleStartChar = 0, styleEndChar = 0, styleFontId = 0;
    uint8_t styleFaceFlags = 0, styleFontSize = 0;
    uint32_t styleTextColor = 0;
    std::vector<Mp4Font> fonts;
};

struct Mp4ChunkEntry {
    uint32_t firstChunk;  // stored minus 1
    uint32_t samplesPerChunk;
    uint32_t descriptionIndex;
};

struct Mp4CountedValue {
    uint32_t count;
    int32_t value;
};

struct Mp4SyncSample {
    uint32_t number;  // 1-based
    int64_t decodeTime;
    int64_t offset;
};

struct Mp4Track {
    bool video = false, audio = false, text = false, playable = false;
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    uint32_t essentialBoxes = 0;
    std::vector<Mp4SampleDescription> descriptions;
    std::vector<Mp4ChunkEntry> sampleToChunk;  // plus a sentinel whose first chunk is 0xFFFFFFFF
    std::vector<uint32_t> sizes;               // one entry for a constant size
    bool constantSize = false;
    uint32_t constantSampleCount = 0;
    std::vector<int64_t> chunkOffsets;
    std::vector<Mp4CountedValue> timeToSample;
    std::vector<Mp4CountedValue> compositionOffsets;
    std::vector<Mp4SyncSample> syncSamples;
    bool hasStts = false, hasStsc = false, hasStsz = false, hasChunkOffsets = false, hasCtts = false, hasStss = false;
    uint32_t mediaTimescale = 0;
    int64_t mediaDuration = 0;
    uint16_t language = 0;
    int32_t avcProfile = 0, avcLevel = 0, audioObjectType = 0;
    int32_t displayWidth = 0, displayHeight = 0;

    // Where the sample sequence stands in this track.
    struct Cursor {
        int64_t decodeTime = 0;
        int64_t offset = 0;
        uint32_t chunk = 0;
        uint32_t inChunk = 0;
        uint32_t sample = 0;
        uint32_t chunkEntry = 0;
        uint32_t samplesPerChunk = 0;
        uint32_t timeEntry = 0, inTimeEntry = 0;
        uint32_t compositionEntry = 0, inCompositionEntry = 0;
        uint32_t sync = 0;
        int32_t description = -1;
        uint32_t kind = 0;
        bool isVideo = false;
        bool keyGiven = false;
    } cursor;

    bool usable() const { return essentialBoxes >= 6 && playable; }
    uint32_t chunkCount() const { return uint32_t(chunkOffsets.size()); }
    uint64_t sampleCount() const;
};

// One entry of the file's sample sequence: a sample, a codec configuration or an end of sequence.
struct Mp4Sample {
    int64_t offset = 0;
    uint32_t size = 0;
    int32_t time = 0;         // ms
    int32_t composition = 0;  // ms
    uint32_t kind = 0;
    uint8_t track = 0;
    uint8_t flags = 0;
};

// Sample kinds of the sequence.
enum Mp4SampleKind : uint32_t {
    kMp4Unsupported = 0,
    kMp4Amf0Data = 1,
    kMp4Amf3Data = 2,
    kMp4Vp6 = 3,
    kMp4Vp6Alpha = 4,
    kMp4Avc = 5,
    kMp4AvcConfig = 6,
    kMp4AvcEndOfSequence = 7,
    kMp4Mp3 = 8,
    kMp4AacConfig = 9,
    kMp4Aac = 10,
    kMp4Text = 11,
    kMp4Image = 12,
};

// The box tree of an MP4-family file: tracks with their sample tables and descriptions, the movie's
// tags, chapters and download rates, read from a source that may still be growing.
class Mp4Parser {
public:
    static constexpr int kMaxTracks = 64;
    static constexpr int kMaxTags = 256;

    Mp4Parser();
    virtual ~Mp4Parser();
    Mp4Parser(const Mp4Parser&) = delete;
    Mp4Parser& operator=(const Mp4Parser&) = delete;

    // The top-level call passes end -1; containers call it again with their own end.
    virtual bool parse(StreamByteSource* source, const volatile bool* abort, int64_t limit, int64_t end = -1);
    void reset();
    // The next entry of the sequence across all usable tracks by decode time; false at its end.
    bool nextSample(Mp4Sample* out);

    bool ready() const { return ready_; }
    bool stopped() const { return stopped_; }
    int64_t messageCount() const { return messageCount_; }
    uint32_t movieTimescale() const { return timescale_; }
    int64_t moovPosition() const { return moovPosition_; }
    int64_t limit() const { return limit_; }
    int videoTrack() const { return videoTrack_; }
    int audioTrack() const { return audioTrack_; }
    int audioKind() const { return audioKind_; }
    bool avcConfigSeen() const { return avcSeen_; }
    bool videoSeen() const { return videoSeen_; }
    bool dataTrackSeen() const { return dataSeen_; }
    bool textTrackSeen() const { return textSeen_; }
    bool imageTrackSeen() const { return imageSeen_; }
    uint32_t trackCount() const { return trackCount_; }
    const Mp4Track& track(uint32_t index) const { return tracks_[index]; }
    uint32_t tagCount() const { return uint32_t(tags_.size()); }
    const Mp4Tag& tag(uint32_t index) const { return tags_[index]; }
    const std::vector<Mp4Chapter>& chapters() const { return chapters_; }
    const std::vector<Mp4DownloadEntry>& downloadEntries() const { return downloads_; }

private:
    struct Reader;
    enum class Entry { kNone, kVisual, kAudio };

    bool walk(Reader& in, int64_t end, bool top);
    bool handleBox(Reader& in, uint32_t type, int64_t start, int64_t boxEnd, bool* returnNow);
    bool sampleTable(Reader& in, uint32_t type, int64_t boxEnd);
    bool sampleDescriptions(Reader& in, int64_t boxEnd);
    bool configurationBox(Reader& in, const char* type, Entry entry, Mp4SampleDescription& d, int64_t length, int64_t boxEnd,
                          int64_t entryEnd);
    void aacConfiguration(Reader& in, int64_t boxEnd);
    void itemList(Reader& in, int64_t boxEnd);
    bool fail();
    Mp4Track* currentTrack();
    void postPass();
    void clearTrack(Mp4Track& track);
    bool endOfSequence(Mp4Sample* out);

    const volatile bool* abort_ = nullptr;
    uint32_t timescale_ = 0;
    bool mvhdSeen_ = false;
    int64_t moovPosition_ = -1;
    int64_t limit_ = -1;
    int64_t messageCount_ = 0;
    bool ready_ = false;
    bool stopped_ = false;
    int videoTrack_ = -1;
    int audioTrack_ = -1;
    int audioKind_ = 0;
    bool avcSeen_ = false, videoSeen_ = false, dataSeen_ = false, textSeen_ = false, imageSeen_ = false;
    bool chaptersSeen_ = false, downloadSeen_ = false;
    std::vector<Mp4Tag> tags_;
    std::unique_ptr<Mp4Track[]> tracks_;
    uint32_t trackCount_ = 0;
    uint32_t tracksUsed_ = 0;
    std::vector<Mp4Chapter> chapters_;
    std::vector<Mp4DownloadEntry> downloads_;
    Mp4SampleDescription* description_ = nullptr;
    Entry entry_ = Entry::kNone;
};

// Four-character codes as the files write them.
constexpr uint32_t fourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

}  // namespace media
