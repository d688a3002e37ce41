#include "media/mp4/Mp4Parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace media {

// ---- Byte sources ----

FileByteSource::FileByteSource(const char* path) : file_(std::fopen(path, "rb")) {}

FileByteSource::~FileByteSource()
{
    if (file_)
        std::fclose(static_cast<FILE*>(file_));
}

bool FileByteSource::read(void* buffer, uint32_t length, uint32_t* got)
{
    if (!file_)
        return false;
    *got = uint32_t(std::fread(buffer, 1, length, static_cast<FILE*>(file_)));
    return *got == length || !std::ferror(static_cast<FILE*>(file_));
}

bool FileByteSource::seek(int64_t offset, bool relative)
{
    return file_ && fseeko(static_cast<FILE*>(file_), off_t(offset), relative ? SEEK_CUR : SEEK_SET) == 0;
}

bool FileByteSource::tell(int64_t* position)
{
    if (!file_)
        return false;
    const off_t at = ftello(static_cast<FILE*>(file_));
    *position = at;
    return at >= 0;
}

bool FileByteSource::size(int64_t* length)
{
    if (!file_)
        return false;
    FILE* file = static_cast<FILE*>(file_);
    const off_t at = ftello(file);
    if (at < 0 || fseeko(file, 0, SEEK_END) != 0)
        return false;
    *length = ftello(file);
    return fseeko(file, at, SEEK_SET) == 0 && *length >= 0;
}

bool MemoryByteSource::read(void* buffer, uint32_t length, uint32_t* got)
{
    const uint64_t at = uint64_t(position_);
    const uint64_t left = at < available_ ? available_ - at : 0;
    *got = uint32_t(std::min<uint64_t>(length, left));
    if (*got)
        std::memcpy(buffer, bytes_ + at, *got);
    position_ += *got;
    return true;
}

bool MemoryByteSource::seek(int64_t offset, bool relative)
{
    const int64_t to = relative ? position_ + offset : offset;
    if (to < 0)
        return false;
    position_ = to;
    return true;
}

bool MemoryByteSource::tell(int64_t* position)
{
    *position = position_;
    return true;
}

bool MemoryByteSource::size(int64_t* length)
{
    *length = int64_t(available_);
    return true;
}

// ---- Reading ----

// Big-endian integers off the source; a short read sets a flag that stays set.
struct Mp4Parser::Reader {
    StreamByteSource* source;
    bool error = false;

    uint64_t be(int bytes)
    {
        uint8_t b[8];
        if (!bytesInto(b, uint32_t(bytes)))
            return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | b[i];
        return v;
    }
    uint32_t u8() { return uint32_t(be(1)); }
    uint32_t u16() { return uint32_t(be(2)); }
    uint32_t u32() { return uint32_t(be(4)); }
    int64_t s64() { return int64_t(be(8)); }
    bool bytesInto(void* buffer, uint32_t length)
    {
        if (error)
            return false;
        uint32_t got = 0;
        if (!source->read(buffer, length, &got) || got != length) {
            error = true;
            return false;
        }
        return true;
    }
    void skip(int64_t bytes)
    {
        if (!error && bytes != 0 && !source->seek(bytes, true))
            error = true;
    }
    void seekTo(int64_t position)
    {
        if (!error && !source->seek(position, false))
            error = true;
    }
    // How many of `wanted` bytes can be read for a scan: within the box and what has arrived.
    size_t scannable(int64_t wanted, int64_t boxEnd)
    {
        int64_t available = 0;
        const int64_t at = position();
        if (error || !source->size(&available))
            return 0;
        return size_t(std::max<int64_t>(0, std::min({wanted, boxEnd - at, available - at})));
    }
    int64_t position()
    {
        int64_t at = 0;
        if (!source->tell(&at))
            error = true;
        return at;
    }
};

namespace {

constexpr uint32_t kMaxTableEntries = 1398101;
constexpr uint32_t kMaxDescriptions = 149796;
constexpr uint32_t kMaxSizes = 4194304;
constexpr uint32_t kMaxTextTag = 65535;
constexpr uint32_t kMaxBlobTag = 4194304;
constexpr int64_t kMaxMessages = 16777216;

bool isVisualFormat(uint32_t f)
{
    return f == fourCC("avc1") || f == fourCC("h264") || f == fourCC("H264") || f == fourCC("VP60") ||
           f == fourCC("VP61") || f == fourCC("VP62") || f == fourCC("VP6F") || f == fourCC("VP6A");
}

bool isAvcFormat(uint32_t f) { return f == fourCC("avc1") || f == fourCC("h264") || f == fourCC("H264"); }

uint32_t kindOf(uint32_t f)
{
    if (f == fourCC("amf0"))
        return kMp4Amf0Data;
    if (f == fourCC("amf3"))
        return kMp4Amf3Data;
    if (f == fourCC("VP60") || f == fourCC("VP61") || f == fourCC("VP62") || f == fourCC("VP6F"))
        return kMp4Vp6;
    if (f == fourCC("VP6A"))
        return kMp4Vp6Alpha;
    if (isAvcFormat(f))
        return kMp4Avc;
    if (f == fourCC(".mp3"))
        return kMp4Mp3;
    if (f == fourCC("mp4a"))
        return kMp4Aac;
    if (f == fourCC("tx3g") || f == fourCC("text"))
        return kMp4Text;
    if (f == fourCC("jpeg") || f == fourCC("png ") || f == fourCC("gif "))
        return kMp4Image;
    return kMp4Unsupported;
}

constexpr uint32_t kAacFrequencies[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// A table of `count` entries of `entrySize` bytes is made only when the box can hold them: a count
// read from the file alone must not decide how much memory is taken.
bool fits(uint64_t count, uint64_t entrySize, int64_t remaining)
{
    return remaining >= 0 && count * entrySize <= uint64_t(remaining);
}

int32_t lrintMs(double value) { return int32_t(std::lrint(value)); }

}  // namespace

uint64_t Mp4Track::sampleCount() const
{
    if (!constantSize)
        return sizes.size();
    return constantSampleCount;
}

// ---- The walk ----

Mp4Parser::Mp4Parser() : tracks_(new Mp4Track[kMaxTracks]) {}

Mp4Parser::~Mp4Parser() { reset(); }

void Mp4Parser::clearTrack(Mp4Track& track)
{
    track = Mp4Track();
    // A record used before starts over with no matrix until its "tkhd" sets one.
    std::fill(std::begin(track.matrix), std::end(track.matrix), 0);
}

void Mp4Parser::reset()
{
    for (uint32_t i = 0; i < tracksUsed_; ++i)
        clearTrack(tracks_[i]);
    tracksUsed_ = 0;
    trackCount_ = 0;
    tags_.clear();
    chapters_.clear();
    downloads_.clear();
    timescale_ = 0;
    mvhdSeen_ = false;
    moovPosition_ = -1;
    limit_ = -1;
    messageCount_ = 0;
    ready_ = stopped_ = false;
    videoTrack_ = audioTrack_ = -1;
    audioKind_ = 0;
    avcSeen_ = videoSeen_ = dataSeen_ = textSeen_ = imageSeen_ = false;
    chaptersSeen_ = downloadSeen_ = false;
    description_ = nullptr;
    entry_ = Entry::kNone;
}

bool Mp4Parser::fail()
{
    stopped_ = true;
    return false;
}

Mp4Track* Mp4Parser::currentTrack() { return trackCount_ ? &tracks_[trackCount_ - 1] : nullptr; }

bool Mp4Parser::parse(StreamByteSource* source, const volatile bool* abort, int64_t limit, int64_t end)
{
    if (stopped_)
        return false;
    Reader in{source};
    const bool top = end == -1;
    if (top) {
        reset();
        if (!source->seek(0, false) || !source->size(&end))
            return false;
        limit_ = limit;
    }
    abort_ = abort;
    return walk(in, end, top);
}

bool Mp4Parser::walk(Reader& in, int64_t end, bool top)
{
    const auto normalEnd = [&] { return top ? ready_ : true; };
    for (;;) {
        if (abort_ && *abort_)
            return false;
        const int64_t start = in.position();
        if (in.error)
            return false;
        // A limit of 0 tells only that sample sizes are capped; it does not end the walk.
        if (limit_ > 0 && start >= limit_ - 1 && moovPosition_ < 0) {
            stopped_ = true;
            return normalEnd();
        }
        if (start >= end)
            return normalEnd();
        int64_t size = in.u32();
        const uint32_t type = in.u32();
        int header = 8;
        if (size == 1) {
            size = in.s64();
            header = 16;
            if (size < 0)
                return fail();
        }
        if (in.error || (abort_ && *abort_))
            return false;
        if (size < 1) {
            in.seekTo(end);
            return normalEnd();
        }
        if (size < header)
            return fail();
        const int64_t boxEnd = start + size;
        bool returnNow = false;
        const bool ok = handleBox(in, type, start, boxEnd, &returnNow);
        if (!ok || in.error)
            return false;
        if (returnNow)
            return true;
        in.seekTo(boxEnd);
    }
}

bool Mp4Parser::handleBox(Reader& in, uint32_t type, int64_t start, int64_t boxEnd, bool* returnNow)
{
    Mp4Track* track = currentTrack();
    const bool trackRequired = type == fourCC("tkhd") || type == fourCC("mdhd") || type == fourCC("stsd") ||
                               type == fourCC("stts") || type == fourCC("stsc") || type == fourCC("stsz") ||
                               type == fourCC("stco") || type == fourCC("co64") || type == fourCC("ctts") ||
                               type == fourCC("stss") || type == fourCC("chpl");
    if (trackRequired && !track)
        return fail();

    switch (type) {
    case fourCC("moov"): {
        moovPosition_ = start;
        int64_t available = 0;
        if (!in.source->size(&available))
            available = -1;
        if (available < boxEnd) {
            if (limit_ >= 0 && limit_ < boxEnd)
                stopped_ = true;
            return false;
        }
        if (!walk(in, boxEnd, false) || in.error)
            return false;
        postPass();
        if (messageCount_ < kMaxMessages) {
            ready_ = true;
            // The top level ends here: what follows the movie box is read as samples.
            *returnNow = true;
            return true;
        }
        return false;
    }
    case fourCC("trak"): {
        if (trackCount_ >= uint32_t(kMaxTracks))
            return false;
        Mp4Track& opened = tracks_[trackCount_++];
        tracksUsed_ = std::max(tracksUsed_, trackCount_);
        opened.mediaTimescale = timescale_;
        opened.cursor.description = -1;
        return walk(in, boxEnd, false);
    }
    case fourCC("mdia"):
    case fourCC("minf"):
    case fourCC("stbl"):
    case fourCC("udta"):
        return walk(in, boxEnd, false);
    case fourCC("meta"):
        in.skip(4);
        return walk(in, boxEnd, false);
    case fourCC("mvhd"): {
        if (mvhdSeen_)
            return fail();
        mvhdSeen_ = true;
        const uint32_t version = in.u8();
        in.skip(version == 1 ? 19 : 11);
        timescale_ = in.u32();
        return true;
    }
    case fourCC("tkhd"): {
        const uint32_t version = in.u8();
        if (version > 1)
            return true;
        in.skip(version == 1 ? 3 + 32 : 3 + 20);
        in.skip(16);
        for (int32_t& m : track->matrix)
            m = int32_t(in.u32());
        return true;
    }
    case fourCC("mdhd"): {
        if (track->mediaDuration != 0)
            return fail();
        const uint32_t version = in.u8();
        uint32_t timescale = 0;
        int64_t duration = 0;
        if (version == 1) {
            in.skip(19);
            timescale = in.u32();
            duration = in.s64();
            if (duration < 0)
                return fail();
        } else {
            in.skip(11);
            timescale = in.u32();
            duration = in.u32();
        }
        track->mediaTimescale = timescale;
        track->mediaDuration = duration;
        if (timescale && duration) {
            track->language = uint16_t(in.u16());
            ++track->essentialBoxes;
        }
        return true;
    }
    case fourCC("stsd"):
        return sampleDescriptions(in, boxEnd);
    case fourCC("stts"):
    case fourCC("stsc"):
    case fourCC("stsz"):
    case fourCC("stco"):
    case fourCC("co64"):
    case fourCC("ctts"):
    case fourCC("stss"):
        return sampleTable(in, type, boxEnd);
    case fourCC("avcC"): {
        if (entry_ != Entry::kVisual || !description_)
            return true;
        description_->configOffset = in.position();
        description_->configLength = uint32_t(std::max<int64_t>(0, boxEnd - description_->configOffset));
        const uint32_t version = in.u8();
        const uint32_t profile = in.u8();
        in.u8();
        const uint32_t level = in.u8();
        if (in.error)
            return false;
        if (version != 1)
            return fail();
        track->avcProfile = int32_t(profile);
        track->avcLevel = int32_t(level);
        if (!avcSeen_) {
            track->playable = true;
            avcSeen_ = videoSeen_ = true;
        }
        *returnNow = true;
        return true;
    }
    case fourCC("esds"):
        if (entry_ != Entry::kAudio || !description_)
            return true;
        if (in.u8() == 0)
            aacConfiguration(in, boxEnd);
        *returnNow = true;
        return !in.error;
    case fourCC("ilst"):
        if (tags_.size() < size_t(kMaxTags) && boxEnd - in.position() >= 8)
            itemList(in, boxEnd);
        return true;
    case fourCC("titl"):
    case fourCC("auth"):
    case fourCC("cprt"):
    case fourCC("dscp"): {
        if (tags_.size() >= size_t(kMaxTags))
            return true;
        if (boxEnd - start < 14)
            return fail();
        if (in.u8() != 0)
            return true;
        in.skip(3);
        Mp4Tag tag;
        tag.code = type;
        tag.dataType = 1;
        tag.language = uint16_t(in.u16());
        const int64_t length = std::min<int64_t>(boxEnd - in.position(), kMaxTextTag);
        tag.text.resize(size_t(length) + 1);
        if (length > 0 && !in.bytesInto(tag.text.data(), uint32_t(length)))
            return false;
        tags_.push_back(std::move(tag));
        return true;
    }
    case fourCC("chpl"): {
        if (chaptersSeen_)
            return true;
        chaptersSeen_ = true;
        if (in.u8() != 0)
            return true;
        in.skip(3);
        const uint32_t count = in.u8();
        for (uint32_t i = 0; i < count && !in.error; ++i) {
            Mp4Chapter chapter;
            chapter.startTime = in.s64();
            if (chapter.startTime < 0)
                return fail();
            const uint32_t length = in.u8();
            if (length && !in.bytesInto(chapter.title, length))
                return false;
            chapter.title[std::min<uint32_t>(length, 255)] = 0;
            chapters_.push_back(chapter);
        }
        return true;
    }
    case fourCC("pdin"): {
        if (downloadSeen_) {
            // A second one spoils the file for later calls; this walk goes on.
            stopped_ = true;
            return true;
        }
        downloadSeen_ = true;
        if (in.u8() != 0)
            return true;
        in.skip(3);
        const int64_t remaining = boxEnd - in.position();
        if (remaining % 8 != 0)
            return true;
        const int64_t entries = remaining / 8;
        if (entries <= 0 || entries > 2097151)
            return fail();
        downloads_.resize(size_t(entries));
        for (Mp4DownloadEntry& e : downloads_) {
            e.rate = in.u32();
            e.initialDelay = in.u32();
        }
        return true;
    }
    default:
        return true;
    }
}

bool Mp4Parser::sampleTable(Reader& in, uint32_t type, int64_t boxEnd)
{
    Mp4Track& track = *currentTrack();
    if (in.u8() != 0)
        return fail();
    in.skip(3);
    bool* seen = type == fourCC("stts")   ? &track.hasStts
                 : type == fourCC("stsc") ? &track.hasStsc
                 : type == fourCC("stsz") ? &track.hasStsz
                 : type == fourCC("ctts") ? &track.hasCtts
                 : type == fourCC("stss") ? &track.hasStss
                                          : &track.hasChunkOffsets;
    if (*seen)
        return fail();
    *seen = true;

    if (type == fourCC("stsz")) {
        const uint32_t constant = in.u32();
        const uint32_t count = in.u32();
        if (in.error)
            return false;
        const int64_t remaining = boxEnd - in.position();
        const uint64_t readable = std::min<uint64_t>(count, remaining > 0 ? uint64_t(remaining) / 4 : 0);
        if ((constant == 0 && readable == 0) || readable > kMaxSizes || (constant & 0xFF000000u))
            return fail();
        if (constant) {
            track.constantSize = true;
            track.constantSampleCount = count;
            track.sizes.assign(1, constant);
        } else {
            track.sizes.resize(size_t(readable));
            for (uint32_t& size : track.sizes)
                size = in.u32();
        }
        ++track.essentialBoxes;
        return !in.error;
    }

    const uint32_t count = in.u32();
    if (in.error)
        return false;
    if ((count == 0 && type != fourCC("stss")) || count > kMaxTableEntries)
        return fail();
    const int64_t remaining = boxEnd - in.position();
    const uint32_t entrySize = type == fourCC("stsc")   ? 12
                               : type == fourCC("co64") ? 8
                               : type == fourCC("stco") || type == fourCC("stss") ? 4
                                                                                   : 8;
    if (!fits(count, entrySize, remaining))
        return fail();

    switch (type) {
    case fourCC("stts"):
        track.timeToSample.resize(count);
        for (Mp4CountedValue& e : track.timeToSample) {
            e.count = in.u32();
            e.value = std::max<int32_t>(0, int32_t(in.u32()));
        }
        ++track.essentialBoxes;
        break;
    case fourCC("ctts"):
        track.compositionOffsets.resize(count);
        for (Mp4CountedValue& e : track.compositionOffsets) {
            e.count = in.u32();
            e.value = int32_t(in.u32());
        }
        break;
    case fourCC("stsc"): {
        track.sampleToChunk.resize(size_t(count) + 1);
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            Mp4ChunkEntry& e = track.sampleToChunk[i];
            e.firstChunk = in.u32() - 1;
            e.samplesPerChunk = in.u32();
            e.descriptionIndex = in.u32();
            sum += e.samplesPerChunk;
            if (sum > 16777215)
                return fail();
        }
        track.sampleToChunk[count] = {0xFFFFFFFFu, 0, 0};
        ++track.essentialBoxes;
        break;
    }
    case fourCC("stco"):
    case fourCC("co64"):
        track.chunkOffsets.resize(count);
        for (int64_t& offset : track.chunkOffsets) {
            offset = type == fourCC("co64") ? in.s64() : int64_t(in.u32());
            if (offset < 0)
                return fail();
        }
        ++track.essentialBoxes;
        break;
    case fourCC("stss"):
        track.syncSamples.resize(count);
        for (Mp4SyncSample& e : track.syncSamples)
            e = {in.u32(), 0, 0};
        break;
    default:
        break;
    }
    return !in.error;
}

bool Mp4Parser::sampleDescriptions(Reader& in, int64_t boxEnd)
{
    Mp4Track& track = *currentTrack();
    if (!track.descriptions.empty())
        return fail();
    if (in.u8() != 0)
        return true;
    in.skip(3);
    const uint32_t count = in.u32();
    if (in.error)
        return false;
    // Each entry holds at least its size, format and reference index.
    if (count < 1 || count > kMaxDescriptions || !fits(count, 16, boxEnd - in.position()))
        return fail();
    track.descriptions.resize(count);
    ++track.essentialBoxes;
    const uint32_t trackIndex = trackCount_ - 1;

    for (Mp4SampleDescription& d : track.descriptions) {
        const int64_t entryStart = in.position();
        const int64_t size = in.u32();
        d.format = in.u32();
        in.skip(8);
        if (in.error)
            return false;
        const int64_t entryEnd = entryStart + size;
        const uint32_t f = d.format;

        if (f == fourCC("amf0") || f == fourCC("amf3")) {
            if (!dataSeen_) {
                dataSeen_ = true;
                track.playable = true;
            }
        } else if (isVisualFormat(f)) {
            in.skip(16);
            videoTrack_ = int(trackIndex);
            track.video = true;
            const int64_t width = in.u16();
            const int64_t height = in.u16();
            const int32_t* m = track.matrix;
            d.width = int32_t((int64_t(m[0]) * width + int64_t(m[3]) * height + 0x8000) / 0x10000);
            d.height = int32_t((int64_t(m[1]) * width + int64_t(m[4]) * height + 0x8000) / 0x10000);
            track.displayWidth = d.width;
            track.displayHeight = d.height;
            in.skip(8);
            const uint32_t reserved = in.u32();
            const uint32_t frames = in.u16();
            in.skip(34);
            const uint32_t predefined = in.u16();
            const int64_t r = size - 86;
            if (in.error)
                return false;
            if (reserved == 0 && frames == 1 && predefined == 0xFFFF) {
                if (f == fourCC("avc1") && r >= 8) {
                    if (!configurationBox(in, "avcC", Entry::kVisual, d, r, boxEnd, entryEnd))
                        return false;
                } else if (f != fourCC("avc1")) {
                    track.playable = true;
                    videoSeen_ = true;
                }
            }
        } else if (f == fourCC("jpeg") || f == fourCC("png ") || f == fourCC("gif ")) {
            track.playable = true;
            imageSeen_ = true;
        } else if (f == fourCC("text")) {
            track.text = track.playable = true;
            textSeen_ = true;
        } else if (f == fourCC("tx3g")) {
            track.text = track.playable = true;
            d.displayFlags = in.u32();
            d.horizontalJustification = uint8_t(in.u8());
            d.verticalJustification = uint8_t(in.u8());
            d.backgroundColor = in.u32();
            d.boxTop = uint16_t(in.u16());
            d.boxLeft = uint16_t(in.u16());
            d.boxBottom = uint16_t(in.u16());
            d.boxRight = uint16_t(in.u16());
            d.styleStartChar = uint16_t(in.u16());
            d.styleEndChar = uint16_t(in.u16());
            d.styleFontId = uint16_t(in.u16());
            d.styleFaceFlags = uint8_t(in.u8());
            d.styleFontSize = uint8_t(in.u8());
            d.styleTextColor = in.u32();
            in.skip(8);
            const uint32_t fonts = in.u16();
            if (in.error)
                return false;
            // Each font takes at least three bytes.
            if (!fits(fonts, 3, entryEnd - in.position()))
                return fail();
            d.fonts.resize(fonts);
            for (Mp4Font& font : d.fonts) {
                font.id = uint16_t(in.u16());
                const uint32_t length = in.u8();
                if (length && !in.bytesInto(font.name, length))
                    return false;
                font.name[std::min<uint32_t>(length, 255)] = 0;
            }
            textSeen_ = true;
        } else if (f == fourCC("mp4a") || f == fourCC(".mp3")) {
            track.audio = true;
            const uint32_t version = in.u16();
            in.skip(6);
            d.channels = in.u16();
            d.sampleSize = in.u16();
            in.skip(4);
            d.sampleRate = double(in.u32()) / 65536.0;
            if (f == fourCC(".mp3") && audioKind_ == 0) {
                audioKind_ = 8;
                audioTrack_ = int(trackIndex);
                track.playable = true;
            }
            if (version == 1)
                in.skip(16);
            const int64_t r = size - (version == 1 ? 52 : 36);
            if (in.error)
                return false;
            if (f == fourCC("mp4a") && r > 0 && !configurationBox(in, "esds", Entry::kAudio, d, r, boxEnd, entryEnd))
                return false;
        }
        in.seekTo(entryEnd);
        if (in.error)
            return false;
    }
    return true;
}

// A sample entry's codec configuration sits among its extension boxes, found by scanning their
// bytes for its type; its box is then walked up to the entry's end.
bool Mp4Parser::configurationBox(Reader& in, const char* type, Entry entry, Mp4SampleDescription& d, int64_t length,
                                 int64_t boxEnd, int64_t entryEnd)
{
    std::vector<uint8_t> extension(in.scannable(length, boxEnd));
    const int64_t extensionStart = in.position();
    if (!extension.empty() && !in.bytesInto(extension.data(), uint32_t(extension.size())))
        return false;
    for (size_t i = 4; i + 4 <= extension.size(); ++i) {
        if (std::memcmp(&extension[i], type, 4) != 0)
            continue;
        in.seekTo(extensionStart + int64_t(i) - 4);
        description_ = &d;
        entry_ = entry;
        const bool ok = walk(in, entryEnd, false);
        description_ = nullptr;
        entry_ = Entry::kNone;
        return ok;
    }
    return true;
}

void Mp4Parser::aacConfiguration(Reader& in, int64_t boxEnd)
{
    Mp4Track& track = *currentTrack();
    in.skip(3);
    const auto skipLength = [&] {
        for (int i = 0; i < 4 && !in.error; ++i)
            if (!(in.u8() & 0x80))
                break;
    };
    if (in.u8() == 3) {
        skipLength();
        in.skip(3);
    } else {
        in.skip(2);
    }
    if (in.u8() != 4)
        return;
    skipLength();
    in.skip(13);
    if (in.u8() != 5)
        return;
    uint32_t length = 0;
    for (int i = 0; i < 4 && !in.error; ++i) {
        const uint32_t b = in.u8();
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    if (in.error || length >= 1048576)
        return;
    description_->configOffset = in.position();
    description_->configLength = length;
    uint8_t b[5] = {};
    const int64_t readable = std::min<int64_t>({5, int64_t(length), boxEnd - description_->configOffset});
    if (readable < 2 || !in.bytesInto(b, uint32_t(readable)))
        return;
    const uint32_t objectType = b[0] >> 3;
    track.audioObjectType = int32_t(objectType);
    if (objectType == 1 || objectType == 2 || objectType == 5) {
        const uint32_t index = ((b[0] << 1) & 0xE) | (b[1] >> 7);
        if (index == 15) {
            description_->sampleRate = double(((b[1] & 0x7Fu) << 17) | (uint32_t(b[2]) << 9) | (uint32_t(b[3]) << 1) | (b[4] >> 7));
            description_->channels = (b[4] >> 3) & 0xF;
        } else {
            description_->sampleRate = index < 12 ? kAacFrequencies[index] : 0;
            description_->channels = (b[1] >> 3) & 0xF;
        }
    }
    if (audioKind_ == 0) {
        audioKind_ = 10;
        audioTrack_ = int(trackCount_ - 1);
        track.playable = true;
    }
}

void Mp4Parser::itemList(Reader& in, int64_t boxEnd)
{
    while (!in.error && tags_.size() < size_t(kMaxTags)) {
        const int64_t itemStart = in.position();
        if (boxEnd - itemStart < 8)
            return;
        const int64_t itemSize = in.u32();
        const uint32_t item = in.u32();
        if (in.error || itemSize < 8 || itemSize > boxEnd - itemStart)
            return;
        const int64_t itemEnd = itemStart + itemSize;
        while (!in.error && tags_.size() < size_t(kMaxTags)) {
            const int64_t start = in.position();
            if (itemEnd - start < 8)
                break;
            const int64_t size = in.u32();
            const uint32_t type = in.u32();
            if (in.error || size < 8 || size > itemEnd - start)
                break;
            if (type == fourCC("data") && size >= 16) {
                uint32_t dataType = in.u32();
                if (item == fourCC("purl") || item == fourCC("egid"))
                    dataType = 1;
                in.skip(4);
                const int64_t length = start + size - in.position();
                Mp4Tag tag;
                tag.code = item;
                tag.dataType = dataType;
                bool made = true;
                if (dataType == 1) {
                    const int64_t n = std::min<int64_t>(length, kMaxTextTag);
                    tag.text.resize(size_t(n) + 1);
                    if (n > 0)
                        in.bytesInto(tag.text.data(), uint32_t(n));
                } else if (dataType == 13 || dataType == 14) {
                    const int64_t n = std::clamp<int64_t>(length, 0, kMaxBlobTag);
                    tag.blob.resize(size_t(n));
                    if (n > 0)
                        in.bytesInto(tag.blob.data(), uint32_t(n));
                } else if (dataType == 0 && (item == fourCC("disk") || item == fourCC("trkn")) && length > 5) {
                    in.skip(2);
                    tag.values[0] = int32_t(in.u16());
                    tag.values[1] = int32_t(in.u16());
                    tag.valueCount = 2;
                } else if (dataType == 0 || dataType == 21) {
                    int64_t left = length;
                    while (left > 0 && tag.valueCount < 64) {
                        const int bytes = int(std::min<int64_t>(left, 4));
                        tag.values[tag.valueCount++] = int32_t(in.be(bytes));
                        left -= bytes;
                    }
                } else {
                    made = false;
                }
                if (made && !in.error)
                    tags_.push_back(std::move(tag));
            }
            in.seekTo(start + size);
        }
        in.seekTo(itemEnd);
    }
}

// ---- After the movie box ----

void Mp4Parser::postPass()
{
    int64_t count = 0;
    for (uint32_t t = 0; t < trackCount_; ++t) {
        Mp4Track& track = tracks_[t];
        if (!track.usable())
            continue;
        count += int64_t(track.sampleCount());
        if (track.syncSamples.empty())
            continue;
        // Walk chunks and samples once for each sync sample's time and offset.
        size_t sync = 0;
        uint32_t entry = 0, perChunk = 0, timeEntry = 0, inTimeEntry = 0, sample = 0;
        int64_t time = 0;
        const uint64_t samples = track.sampleCount();
        for (uint32_t chunk = 0; chunk < track.chunkCount() && sync < track.syncSamples.size(); ++chunk) {
            while (entry + 1 < track.sampleToChunk.size() &&
                   track.sampleToChunk[entry + 1].firstChunk == track.sampleToChunk[entry].firstChunk)
                ++entry;
            if (track.sampleToChunk[entry].firstChunk == chunk)
                perChunk = track.sampleToChunk[entry++].samplesPerChunk;
            int64_t offset = track.chunkOffsets[chunk];
            for (uint32_t i = 0; i < perChunk && sample < samples && sync < track.syncSamples.size(); ++i, ++sample) {
                while (sync < track.syncSamples.size() && track.syncSamples[sync].number < sample + 1)
                    ++sync;
                if (sync < track.syncSamples.size() && track.syncSamples[sync].number == sample + 1) {
                    track.syncSamples[sync].decodeTime = time;
                    track.syncSamples[sync].offset = offset;
                    ++sync;
                }
                offset += track.constantSize ? track.sizes[0] : track.sizes[sample];
                if (track.timeToSample.size() == 1) {
                    time += track.timeToSample[0].value;
                } else {
                    while (timeEntry < track.timeToSample.size() && inTimeEntry >= track.timeToSample[timeEntry].count) {
                        ++timeEntry;
                        inTimeEntry = 0;
                    }
                    if (timeEntry < track.timeToSample.size()) {
                        time += track.timeToSample[timeEntry].value;
                        ++inTimeEntry;
                    }
                }
            }
        }
    }
    if (avcSeen_)
        count += 2;
    if (audioKind_ == 10)
        count += 1;
    messageCount_ = count;
}

// ---- The sample sequence ----

bool Mp4Parser::endOfSequence(Mp4Sample* out)
{
    if (!avcSeen_)
        return false;
    for (uint32_t t = 0; t < trackCount_; ++t) {
        Mp4Track& track = tracks_[t];
        Mp4Track::Cursor& c = track.cursor;
        if (!track.usable() || !c.isVideo || c.chunk != track.chunkCount() || c.inChunk != 0)
            continue;
        *out = Mp4Sample();
        out->kind = kMp4AvcEndOfSequence;
        out->flags = 1;
        out->track = uint8_t(t);
        out->time = track.mediaTimescale ? lrintMs(double(c.decodeTime) / track.mediaTimescale * 1000.0) : 0;
        c.chunk = track.chunkCount() + 1;
        return true;
    }
    return false;
}

bool Mp4Parser::nextSample(Mp4Sample* out)
{
    if (trackCount_ == 0)
        return false;
    const uint32_t sizeCap = limit_ > 0 ? uint32_t(std::min<int64_t>(limit_, 0xFFFFFFFF)) : uint32_t(kMaxMessages);
    for (;;) {
        int chosen = -1;
        double best = 0;
        for (uint32_t t = 0; t < trackCount_; ++t) {
            const Mp4Track& track = tracks_[t];
            if (!track.usable() || !(track.cursor.chunk < track.chunkCount() || track.cursor.inChunk != 0))
                continue;
            const double at = double(track.cursor.decodeTime) / track.mediaTimescale;
            if (chosen < 0 || at < best) {
                chosen = int(t);
                best = at;
            }
        }
        if (chosen < 0)
            return endOfSequence(out);

        Mp4Track& track = tracks_[chosen];
        Mp4Track::Cursor& c = track.cursor;
        const auto finish = [&] {
            c.chunk = track.chunkCount();
            c.inChunk = 0;
            return endOfSequence(out);
        };
        const auto ms = [&](int64_t ticks) { return lrintMs(double(ticks) / track.mediaTimescale * 1000.0); };

        if (c.inChunk == 0) {
            const std::vector<Mp4ChunkEntry>& stsc = track.sampleToChunk;
            while (c.chunkEntry + 1 < stsc.size() && stsc[c.chunkEntry + 1].firstChunk == stsc[c.chunkEntry].firstChunk)
                ++c.chunkEntry;
            c.offset = track.chunkOffsets[c.chunk];
            if (c.chunkEntry < stsc.size() && stsc[c.chunkEntry].firstChunk == c.chunk) {
                const Mp4ChunkEntry& e = stsc[c.chunkEntry];
                c.samplesPerChunk = e.samplesPerChunk;
                const int32_t s = int32_t(e.descriptionIndex);
                const Mp4SampleDescription* d =
                    s >= 1 && size_t(s) <= track.descriptions.size() ? &track.descriptions[size_t(s) - 1] : nullptr;
                c.isVideo = false;
                c.kind = d ? kindOf(d->format) : kMp4Unsupported;
                if (d && (isAvcFormat(d->format) || d->format == fourCC("mp4a"))) {
                    const bool avc = isAvcFormat(d->format);
                    c.isVideo = avc;
                    if (s != c.description) {
                        *out = Mp4Sample();
                        out->kind = avc ? kMp4AvcConfig : kMp4AacConfig;
                        out->offset = d->configOffset;
                        out->size = std::min(d->configLength, sizeCap);
                        out->time = ms(c.decodeTime);
                        out->flags = avc ? 1 : 2;
                        out->track = uint8_t(chosen);
                        c.description = s;
                        return true;
                    }
                } else if (c.kind == kMp4Vp6 || c.kind == kMp4Vp6Alpha || c.kind == kMp4Image) {
                    c.isVideo = true;
                }
                c.description = s;
                ++c.chunkEntry;
            }
            if (c.samplesPerChunk == 0) {
                // A chunk that holds nothing is passed over.
                ++c.chunk;
                continue;
            }
        }

        uint32_t duration = 0;
        if (track.timeToSample.size() == 1) {
            duration = uint32_t(track.timeToSample[0].value);
        } else {
            while (c.timeEntry < track.timeToSample.size() && c.inTimeEntry >= track.timeToSample[c.timeEntry].count) {
                ++c.timeEntry;
                c.inTimeEntry = 0;
            }
            if (c.timeEntry >= track.timeToSample.size())
                return finish();
            duration = uint32_t(track.timeToSample[c.timeEntry].value);
            ++c.inTimeEntry;
        }

        Mp4Sample sample;
        sample.kind = c.kind;
        sample.offset = c.offset;
        sample.track = uint8_t(chosen);
        sample.time = ms(c.decodeTime);
        uint32_t size = 0;
        if (track.constantSize) {
            size = track.sizes[0];
        } else {
            if (c.sample >= track.sizes.size())
                return finish();
            size = track.sizes[c.sample];
        }
        sample.size = std::min(size, sizeCap);
        c.offset += size;

        if (!track.compositionOffsets.empty()) {
            while (c.compositionEntry < track.compositionOffsets.size() &&
                   c.inCompositionEntry >= track.compositionOffsets[c.compositionEntry].count) {
                ++c.compositionEntry;
                c.inCompositionEntry = 0;
            }
            if (c.compositionEntry >= track.compositionOffsets.size())
                return finish();
            sample.composition = ms(c.decodeTime + track.compositionOffsets[c.compositionEntry].value) - sample.time;
            ++c.inCompositionEntry;
        }

        if (track.hasStss) {
            const std::vector<Mp4SyncSample>& sync = track.syncSamples;
            if (!sync.empty() && c.sample < sync.back().number && c.sync < sync.size() && c.sample + 1 == sync[c.sync].number) {
                sample.flags = c.isVideo ? 1 : 2;
                ++c.sync;
            }
        } else if (c.kind == kMp4Avc && c.isVideo && !c.keyGiven) {
            sample.flags = 1;
            c.keyGiven = true;
        }

        c.decodeTime += duration;
        ++c.inChunk;
        ++c.sample;
        if (c.inChunk >= c.samplesPerChunk) {
            ++c.chunk;
            c.inChunk = 0;
        }
        if (sample.kind != kMp4Unsupported) {
            *out = sample;
            return true;
        }
    }
}

}  // namespace media
