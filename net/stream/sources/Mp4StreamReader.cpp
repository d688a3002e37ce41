#include "net/stream/sources/Mp4StreamReader.h"

#include "media/mp4/Mp4Metadata.h"
#include "media/mp4/Mp4Parser.h"
#include "media/sound/StreamMessage.h"
#include "net/stream/sources/ByteStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace net {

namespace {

// The data bodies the reader makes itself are AMF0: the stream's buffer takes data of no other
// kind, so AMF3 ones would never reach the script. Data samples keep the kind they were stored as.
constexpr uint8_t kAmf3DataMessage = 15;
constexpr uint8_t kAmf0DataMessage = 18;
// Room for the largest prefix beside the sample in a message's 32-bit length.
constexpr int64_t kMaxSample = INT32_MAX - 8;

// The cache as the media layer's parsers read it; the caller holds the cache's lock.
class CacheByteSource final : public media::StreamByteSource {
public:
    explicit CacheByteSource(ByteStream& cache) : cache_(cache) {}

    bool read(void* buffer, uint32_t length, uint32_t* got) override
    {
        int32_t count = 0;
        const bool read = cache_.read(static_cast<uint8_t*>(buffer), int32_t(std::min<uint32_t>(length, INT32_MAX)), count);
        *got = uint32_t(std::max(count, 0));
        return read;
    }
    bool seek(int64_t offset, bool relative) override
    {
        return cache_.seek(offset, relative ? ByteStream::kFromCurrent : ByteStream::kFromBeginning);
    }
    bool tell(int64_t* position) override { return cache_.tell(*position); }
    bool size(int64_t* length) override { return cache_.size(*length); }

private:
    ByteStream& cache_;
};

bool isVideo(uint8_t kind)
{
    return kind == media::kMp4Vp6 || kind == media::kMp4Vp6Alpha || kind == media::kMp4Avc || kind == media::kMp4AvcConfig ||
           kind == media::kMp4AvcEndOfSequence;
}

bool isDataTrackSample(uint8_t kind)
{
    return kind == media::kMp4Text || kind == media::kMp4Image;
}

} // namespace

Mp4StreamReader::Mp4StreamReader(ByteStream& cache, Mp4ReaderHost& host)
    : cache_(cache), host_(host), parser_(std::make_unique<media::Mp4Parser>()),
      xmp_(std::make_unique<media::XmpScanner>())
{
}

Mp4StreamReader::~Mp4StreamReader() = default;

Mp4StreamReader::Header Mp4StreamReader::parseHeader(int64_t total, bool finished)
{
    CacheByteSource source(cache_);
    if (!parser_->parse(&source, nullptr, total)) {
        if (parser_->stopped())
            return Header::kStructureInvalid;
        // Refused without a fault (too many tracks or samples): no more bytes will change that.
        return finished ? Header::kNoSupportedTrack : Header::kUndecided;
    }
    const size_t count = size_t(std::max<int64_t>(parser_->messageCount(), 0));
    table_.clear();
    table_.reserve(count);
    for (media::Mp4Sample sample; table_.size() < count && parser_->nextSample(&sample);) {
        table_.push_back(Mp4SampleRecord {sample.time, sample.offset, int64_t(sample.size), sample.composition, uint8_t(sample.kind),
                                          sample.track, sample.flags});
    }
    nextIndex_ = 0;
    metadataDue_ = true;
    if (table_.empty())
        return Header::kNoSupportedTrack;
    // The reader's saved place is the first sample, never the end of a movie box that ends the file.
    cache_.seek(table_.front().position, ByteStream::kFromBeginning);
    return Header::kReady;
}

void Mp4StreamReader::feedXmp(int64_t total)
{
    if (!xmpFeeding_)
        return;
    cache_.lock(true);
    CacheByteSource source(cache_);
    xmp_->scan(&source, nullptr, total);
    if (xmp_->found() || xmp_->done())
        xmpFeeding_ = false;
    // The scan's place is no reader's: a saved place at the file's end would end the download's stream.
    cache_.unlock(false);
}

media::StreamMessage* Mp4StreamReader::newMessage(uint8_t type, int32_t time, const uint8_t* prefix, int32_t prefixSize, int64_t size)
{
    if (size < 0 || size > kMaxSample)
        return nullptr;
    media::StreamMessage* message = media::StreamMessage::create(prefixSize + int32_t(size));
    if (!message)
        return nullptr;
    message->type = type;
    message->setTimestamp(uint32_t(time));
    message->setStreamId(0);
    if (prefixSize)
        std::memcpy(message->payload(), prefix, size_t(prefixSize));
    if (size && !cache_.readAll(message->payload() + prefixSize, int32_t(size))) {
        message->release();
        return nullptr;
    }
    return message;
}

void Mp4StreamReader::pushBody(const std::vector<uint8_t>& body, Pass& pass)
{
    if (body.empty() || body.size() > size_t(kMaxSample))
        return;
    media::StreamMessage* message = media::StreamMessage::create(int32_t(body.size()));
    if (!message)
        return;
    message->type = kAmf0DataMessage;
    message->setTimestamp(0);
    message->setStreamId(0);
    std::memcpy(message->payload(), body.data(), body.size());
    pass.messages.push_back(message);
}

media::StreamMessage* Mp4StreamReader::sampleMessage(const Mp4SampleRecord& record)
{
    const uint8_t frame = record.syncKind ? 0x17 : 0x27;
    const int32_t time = record.time;
    switch (record.kind) {
    case media::kMp4Amf0Data:
        return newMessage(kAmf0DataMessage, time, nullptr, 0, record.size);
    case media::kMp4Amf3Data:
        return newMessage(kAmf3DataMessage, time, nullptr, 0, record.size);
    case media::kMp4Vp6:
    case media::kMp4Vp6Alpha: {
        // The picture's size in the adjustment byte comes from the movie's video track.
        const int videoTrack = parser_->videoTrack();
        int32_t width = 0, height = 0;
        if (videoTrack >= 0) {
            width = parser_->track(uint32_t(videoTrack)).displayWidth;
            height = parser_->track(uint32_t(videoTrack)).displayHeight;
        }
        const uint8_t codec = record.kind == media::kMp4Vp6 ? 4 : 5;
        const uint8_t prefix[2] = {uint8_t((record.syncKind ? 0x10 : 0x20) | codec), uint8_t(~(width << 4 | (height & 0x0F)))};
        return newMessage(media::StreamMessage::kVideo, time, prefix, 2, record.size);
    }
    case media::kMp4Avc: {
        const uint32_t offset = uint32_t(record.compositionOffset);
        const uint8_t prefix[5] = {frame, 0x01, uint8_t(offset >> 16), uint8_t(offset >> 8), uint8_t(offset)};
        return newMessage(media::StreamMessage::kVideo, time, prefix, 5, record.size);
    }
    case media::kMp4AvcConfig:
    case media::kMp4AvcEndOfSequence: {
        const uint8_t prefix[5] = {frame, uint8_t(record.kind == media::kMp4AvcConfig ? 0x00 : 0x02), 0, 0, 0};
        return newMessage(media::StreamMessage::kVideo, time, prefix, 5, record.size);
    }
    case media::kMp4Mp3: {
        const uint8_t prefix[1] = {0x2F};
        return newMessage(media::StreamMessage::kAudio, time, prefix, 1, record.size);
    }
    case media::kMp4AacConfig:
    case media::kMp4Aac: {
        const uint8_t prefix[2] = {0xAF, uint8_t(record.kind == media::kMp4AacConfig ? 0x00 : 0x01)};
        return newMessage(media::StreamMessage::kAudio, time, prefix, 2, record.size);
    }
    default:
        return dataMessage(record, time);
    }
}

media::StreamMessage* Mp4StreamReader::dataMessage(const Mp4SampleRecord& record, int32_t time)
{
    if (record.size > kMaxSample)
        return nullptr;
    std::vector<uint8_t> sample(size_t(record.size));
    if (!sample.empty() && !cache_.readAll(sample.data(), int32_t(sample.size())))
        return nullptr;
    media::MetadataWriter writer(parser_.get());
    const std::vector<uint8_t> body = record.kind == media::kMp4Text ? writer.onTextData(record.track, sample.data(), sample.size())
                                                                     : writer.onImageData(record.track, sample.data(), sample.size());
    if (body.size() > size_t(kMaxSample))
        return nullptr;
    // A sample the converter makes nothing of comes as an empty message, which the caller drops.
    media::StreamMessage* message = media::StreamMessage::create(int32_t(body.size()));
    if (!message)
        return nullptr;
    message->type = kAmf0DataMessage;
    message->setTimestamp(uint32_t(time));
    message->setStreamId(0);
    if (!body.empty())
        std::memcpy(message->payload(), body.data(), body.size());
    return message;
}

void Mp4StreamReader::resendDataSamples(Pass& pass)
{
    const int32_t time = table_[nextIndex_].time;
    for (const Mp4SampleRecord*& slot : trackResend_) {
        if (!slot)
            continue;
        media::StreamMessage* message = cache_.seek(slot->position, ByteStream::kFromBeginning) ? dataMessage(*slot, time) : nullptr;
        if (message && message->payloadSize() > 0)
            pass.messages.push_back(message);
        else if (message)
            message->release();
        slot = nullptr;
    }
    resendCount_ = 0;
}

void Mp4StreamReader::resendConfigs(int32_t time, Pass& pass)
{
    for (; scannedCount_ < table_.size(); ++scannedCount_) {
        const uint8_t kind = table_[scannedCount_].kind;
        if (kind == media::kMp4AvcConfig || kind == media::kMp4AacConfig)
            configs_.insert(configs_.begin(), scannedCount_);
    }
    for (uint8_t kind : {uint8_t(media::kMp4AvcConfig), uint8_t(media::kMp4AacConfig)}) {
        for (size_t entry : configs_) {
            const Mp4SampleRecord& config = table_[entry];
            if (config.kind != kind || config.time > time)
                continue;
            cache_.lock(false);
            media::StreamMessage* message = cache_.seek(config.position, ByteStream::kFromBeginning) ? sampleMessage(config) : nullptr;
            cache_.unlock(false);
            if (message) {
                message->setTimestamp(uint32_t(time));
                pass.messages.push_back(message);
            }
            break;
        }
    }
}

void Mp4StreamReader::readNext(int64_t total, Pass& pass)
{
    if (table_.empty() || nextIndex_ >= table_.size())
        return;
    cache_.lock(true);
    const bool wasAtEnd = host_.readerAtEnd(total);
    // Told once each time the stream stands at its first record, however often that record is read.
    const bool atStart = nextIndex_ == 0 && metadataDue_;
    if (atStart) {
        metadataDue_ = false;
        pushBody(media::MetadataWriter(parser_.get()).onMetaData(), pass);
    }
    if (xmp_->found() && (atStart || xmpResend_)) {
        xmpResend_ = false;
        pushBody(xmp_->onXMPData(false), pass);
    }
    if (resendCount_ > 0)
        resendDataSamples(pass);

    const Mp4SampleRecord& record = table_[nextIndex_];
    const bool last = nextIndex_ + 1 == table_.size();
    const bool known = record.kind >= media::kMp4Amf0Data && record.kind <= media::kMp4Image;
    // A sample of a kind the stream does not carry, or too large for a message, is passed over: it
    // would never be read, and the stream would wait for it for good.
    if (!known || record.size > kMaxSample) {
        cache_.unlock(false);
        pass.end = last;
        pass.time = record.time;
        pass.produced = true;
        return;
    }
    const bool picture = record.kind == media::kMp4Avc || record.kind == media::kMp4AvcConfig || record.kind == media::kMp4AvcEndOfSequence;
    if (picture && justSeeked_ && record.syncKind) {
        if (record.kind == media::kMp4Avc)
            resendConfigs(record.time, pass);
        justSeeked_ = false;
    }
    if (!cache_.seek(record.position, ByteStream::kFromBeginning)) {
        if (!wasAtEnd && host_.readerAtEnd(total))
            pass.end = true;
        cache_.unlock(false);
        return;
    }
    media::StreamMessage* message = sampleMessage(record);
    if (!message) {
        if (host_.readerAtEnd(total))
            pass.end = true;
        cache_.unlock(false);
        return;
    }
    if (isVideo(record.kind))
        videoSeen_ = true;
    cache_.unlock(true);
    pass.end = last;
    pass.time = record.time;
    pass.produced = true;
    if (isDataTrackSample(record.kind) && message->payloadSize() == 0)
        message->release();
    else
        pass.messages.push_back(message);
}

void Mp4StreamReader::seek(int32_t target, Pass& pass)
{
    if (table_.empty())
        return;
    // The newest place a seek can land on: a sync picture in a video file, a configuration or end not.
    for (auto record = table_.rbegin(); record != table_.rend(); ++record) {
        const bool picture = isVideo(record->kind) && record->kind != media::kMp4AvcConfig && record->kind != media::kMp4AvcEndOfSequence;
        if (!videoSeen_ || (record->syncKind == 1 && picture)) {
            pass.lastValidSeekTime = uint32_t(std::max(record->time, 0));
            break;
        }
    }
    if (table_.back().time < target) {
        pass.end = true;
        pass.seekInvalid = true;
        pass.seekSettled = true;
        return;
    }
    const auto after = std::upper_bound(table_.begin(), table_.end(), target, [](int32_t t, const Mp4SampleRecord& r) { return t < r.time; });
    size_t i = after == table_.begin() ? 0 : size_t(after - table_.begin()) - 1;
    const auto backOverSameTime = [&] {
        while (i > 0 && table_[i - 1].time == table_[i].time)
            --i;
    };
    backOverSameTime();
    if (videoSeen_) {
        size_t sync = i + 1;
        while (sync > 0 && table_[sync - 1].syncKind != 1)
            --sync;
        i = sync == 0 ? 0 : sync - 1;
        backOverSameTime();
    }
    nextIndex_ = i;
    metadataDue_ = i == 0;
    cache_.lock(true);
    const bool moved = cache_.seek(table_[i].position, ByteStream::kFromBeginning);
    cache_.unlock(moved);
    pass.seekDone = moved;
    pass.seekInvalid = !moved;
    pass.seekSettled = true;
    justSeeked_ = true;
    resendCount_ = 0;
    trackResend_.fill(nullptr);
    if (!parser_->textTrackSeen() && !parser_->imageTrackSeen())
        return;
    for (uint32_t track = 0; track < parser_->trackCount() && track < trackResend_.size(); ++track) {
        for (size_t r = i + 1; r > 0; --r) {
            const Mp4SampleRecord& record = table_[r - 1];
            if (record.track == track && isDataTrackSample(record.kind)) {
                trackResend_[track] = &record;
                ++resendCount_;
                break;
            }
        }
    }
}

} // namespace net
