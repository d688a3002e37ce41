#include "net/stream/sources/ProgressiveStreamSource.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/sources/FileByteStream.h"
#include "net/stream/sources/FlvTag.h"
#include "net/stream/sources/MemoryByteStream.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace net {

namespace {

constexpr int32_t kTagHeader = flv::kTagHeaderSize;
constexpr uint16_t kAvcSequenceHeader = 6;
constexpr uint16_t kAacSequenceHeader = 9;
constexpr int32_t kAvc = flv::kAvc;
constexpr auto kRetryDelay = std::chrono::milliseconds(50);
// The data message kinds.
constexpr uint8_t kAmf3Data = 15;
constexpr uint8_t kAmf0Data = 18;

} // namespace

ProgressiveStreamSource::ProgressiveStreamSource(ProgressiveSourceEngine& engine, int32_t contentVersion, std::string tempFolder)
    : engine_(engine), contentVersion_(contentVersion), tempFolder_(std::move(tempFolder))
{
    worker_ = std::thread([this] { workerMain(); });
}

ProgressiveStreamSource::~ProgressiveStreamSource()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    wake();
    worker_.join();
    clearMessages();
}

void ProgressiveStreamSource::wake()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        woken_ = true;
    }
    wakeEvent_.notify_one();
}

void ProgressiveStreamSource::open(const std::string& localPath)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        releaseRing();
        localPath_ = localPath;
        totalLength_ = -1;
        downloadFinished_ = false;
        receivedLength_ = 0;
        flags_ = kOpenRequest;
    }
    wake();
}

void ProgressiveStreamSource::clearMessages()
{
    std::lock_guard<std::mutex> hold(lock_);
    releaseRing();
}

void ProgressiveStreamSource::releaseRing()
{
    for (; readIndex_ != writeIndex_; readIndex_ = (readIndex_ + 1) % kRingSize)
        ring_[size_t(readIndex_)]->release();
}

int64_t ProgressiveStreamSource::receivedLength()
{
    std::lock_guard<std::mutex> hold(lock_);
    return receivedLength_;
}

int64_t ProgressiveStreamSource::totalLength()
{
    std::lock_guard<std::mutex> hold(lock_);
    return totalLength_;
}

void ProgressiveStreamSource::seek(int32_t milliseconds)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // What was read from the old place goes, in the same step as the seek is asked for, so
        // that nothing from before it can come ahead of the keyframe it lands on.
        releaseRing();
        seekTarget_ = milliseconds;
        ++seekSerial_;
        flags_ |= kSeekPending;
    }
    wake();
}

void ProgressiveStreamSource::setSeekTakenHookForTests(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(lock_);
    seekTakenHook_ = std::move(hook);
}

void ProgressiveStreamSource::settleSeek(uint32_t serial, bool settled)
{
    // A seek asked meanwhile is still to be carried out.
    if (settled && serial == seekSerial_)
        flags_ &= ~uint32_t(kSeekPending);
}

int ProgressiveStreamSource::ringUsed() const
{
    return (writeIndex_ - readIndex_ + kRingSize) % kRingSize;
}

bool ProgressiveStreamSource::pushRead(media::StreamMessage* message)
{
    // Read while a seek was asked for: it is from the old place.
    if (flags_ & kSeekPending) {
        message->release();
        return false;
    }
    return pushMessage(message);
}

bool ProgressiveStreamSource::pushMessage(media::StreamMessage* message)
{
    if (ringUsed() == kRingSize - 1) {
        message->release();
        return false;
    }
    ring_[size_t(writeIndex_)] = message;
    writeIndex_ = (writeIndex_ + 1) % kRingSize;
    return true;
}

void ProgressiveStreamSource::onData(const uint8_t* bytes, int64_t length, int64_t announcedTotal)
{
    std::unique_lock<std::mutex> hold(lock_);
    if (length > 0) {
        if (announcedTotal > 0)
            totalLength_ = announcedTotal;
        if (!cache_) {
            // A file cache is preferred: memory holds the download only where no file can.
            if (!tempFolder_.empty()) {
                auto file = std::make_unique<TempFileByteStream>(tempFolder_);
                if (file->open()) {
                    cache_ = std::move(file);
                    fileCache_ = true;
                }
            }
            if (!cache_) {
                cache_ = std::make_unique<MemoryByteStream>();
                cache_->open();
                fileCache_ = false;
            }
        }
        if (cache_->isOpen()) {
            int64_t pendingBytes = 0;
            for (const PendingChunk& chunk : pending_)
                pendingBytes += int64_t(chunk.bytes.size());
            if (fileCache_ && length < kMaxPending && pendingBytes < kMaxPending) {
                pending_.push_back(PendingChunk {std::vector<uint8_t>(bytes, bytes + length), false});
            } else {
                // After every chunk before it, which the worker may still be writing.
                flushPending(hold, true);
                if (!cacheFailed_) {
                    cache_->lock(false);
                    appendToLockedCache(hold, bytes, length);
                }
            }
        }
    } else if (!cache_) {
        hold.unlock();
        report("NetStream.Play.StreamNotFound", "error");
        return;
    } else if (fileCache_) {
        pending_.push_back(PendingChunk {{}, true});
    } else {
        finishDownload();
    }
    const bool failed = takeCacheFailure();
    woken_ = true;
    hold.unlock();
    wakeEvent_.notify_one();
    // Closing may let go of this source: nothing of it is touched after.
    if (failed)
        engine_.closeForCacheFailure();
}

bool ProgressiveStreamSource::takeCacheFailure()
{
    return cacheFailed_ && !std::exchange(cacheFailureTold_, true);
}

void ProgressiveStreamSource::appendToLockedCache(std::unique_lock<std::mutex>& hold, const uint8_t* bytes, int64_t length)
{
    hold.unlock();
    int64_t size = 0;
    const bool written = cache_->seek(0, ByteStream::kFromEnd) && cache_->write(bytes, length) && cache_->size(size);
    cache_->unlock(false);
    hold.lock();
    if (written)
        receivedLength_ = size;
    else
        cacheFailed_ = true;
}

void ProgressiveStreamSource::finishDownload()
{
    cache_->lock(false);
    downloadFinished_ = true;
    const int64_t previous = totalLength_;
    int64_t size = 0;
    const bool sized = cache_->size(size);
    if (sized)
        totalLength_ = size;
    int64_t reader = cache_->savedPosition();
    if (sized && size != previous && (reader < 0 || reader >= size))
        flags_ |= kEndOfData;
    cache_->unlock(false);
    if (!sized)
        cacheFailed_ = true;
}

bool ProgressiveStreamSource::flushPending(std::unique_lock<std::mutex>& hold, bool all)
{
    if (!cache_ || !cache_->isOpen())
        return !pending_.empty();
    // The worker writes a few chunks between its reads; the download, all before one of its own.
    const int room = all ? INT_MAX : std::max(1, kRingSize - 1 - ringUsed());
    for (int taken = 0; taken < room && !pending_.empty() && !closing_ && !cacheFailed_; ++taken) {
        if (pending_.front().end) {
            pending_.erase(pending_.begin());
            finishDownload();
            continue;
        }
        // The cache is locked before the chunk is taken, so that the other thread cannot write a
        // later chunk ahead of it; the file is written without the source's lock.
        cache_->lock(false);
        PendingChunk chunk = std::move(pending_.front());
        pending_.erase(pending_.begin());
        appendToLockedCache(hold, chunk.bytes.data(), int64_t(chunk.bytes.size()));
    }
    return !pending_.empty();
}

void ProgressiveStreamSource::workerMain()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        busy_ = true;
        const bool chunksRemain = flushPending(hold, false) && !cacheFailed_;
        if (closing_)
            break;
        if (flags_ & kEndOfData)
            sendEndOfSequence();
        if ((flags_ & kOpenRequest) && !openSource(hold))
            continue;
        if (cache_ && cache_->isOpen()) {
            readError_ = false;
            if (mode_ == kUnknown)
                sniff(hold);
            if (mode_ == kMp4) {
                const int64_t total = totalLength_;
                hold.unlock();
                mp4_->feedXmp(total);
                hold.lock();
            }
            passTime_ = -1;
            passPosition_ = cache_->savedPosition();
            passKeyframe_ = false;
            passSequenceKind_ = 0;
            passSeekDone_ = passEnd_ = passSeekInvalid_ = false;
            if (mode_ == kFlv) {
                if (flags_ & kSeekPending) {
                    hold.unlock();
                    seekStep();
                    hold.lock();
                }
                if (kRingSize - 1 - ringUsed() > 1 && !(flags_ & kSeekPending)) {
                    hold.unlock();
                    readNext();
                    hold.lock();
                }
            } else if (mode_ == kMp4) {
                mp4Pass(hold);
            }
            if (passEnd_) {
                flags_ |= kEndOfData;
                // Queued with the last tag, before the stream can find its input drained.
                sendEndOfSequence();
            }
            if (passSeekInvalid_)
                flags_ |= kInvalidSeekTime;
            if (passSeekDone_)
                flags_ |= kSeekDone;
            if (passTime_ != -1 && mode_ == kFlv) {
                if (nextIndex_ >= index_.size())
                    index_.push_back(IndexEntry {passTime_, passPosition_, passKeyframe_, passSequenceKind_});
                ++nextIndex_;
            }
        }
        if (chunksRemain || !busy_)
            continue;
        if (closing_)
            break;
        wakeEvent_.wait(hold, [this] { return woken_; });
        woken_ = false;
    }
    cache_.reset();
}

bool ProgressiveStreamSource::openSource(std::unique_lock<std::mutex>& hold)
{
    flags_ &= ~uint32_t(kOpenRequest);
    eosPending_ = false;
    mode_ = kUnknown;
    videoSeen_ = false;
    sniffDone_ = false;
    index_.clear();
    mp4_.reset();
    sequenceHeaders_.clear();
    scannedCount_ = 0;
    nextIndex_ = 0;
    if (!localPath_.empty()) {
        if (!cache_) {
            auto file = std::make_unique<ReadOnlyFileByteStream>(localPath_);
            hold.unlock();
            const bool opened = file->open();
            hold.lock();
            if (opened)
                cache_ = std::move(file);
        }
        int64_t size = 0;
        if (cache_ && cache_->isOpen() && cache_->size(size)) {
            totalLength_ = receivedLength_ = size;
            downloadFinished_ = true;
            return true;
        }
        // Reported once: the request is not raised again.
        flags_ |= kNotFound;
        hold.unlock();
        std::this_thread::sleep_for(kRetryDelay);
        hold.lock();
        return false;
    }
    if (cache_ && cache_->isOpen())
        return true;
    // Until the download's first bytes make the cache.
    flags_ |= kOpenRequest;
    wakeEvent_.wait_for(hold, kRetryDelay, [this] { return closing_; });
    return false;
}

void ProgressiveStreamSource::sniff(std::unique_lock<std::mutex>& hold)
{
    if (sniffDone_)
        return;
    const int64_t total = totalLength_;
    const bool finished = downloadFinished_;
    hold.unlock();
    cache_->lock(false);
    int64_t size = 0;
    uint8_t head[8];
    bool save = false;
    uint32_t raised = 0;
    bool decided = false;
    if (cache_->size(size) && size >= 8 && cache_->seek(0, ByteStream::kFromBeginning)) {
        if (!cache_->readAll(head, 8)) {
            readError_ = true;
        } else if (std::memcmp(head, "FLV", 3) == 0) {
            uint8_t header[9];
            uint8_t previousSize[4];
            if (cache_->seek(0, ByteStream::kFromBeginning) && cache_->readAll(header, 9) &&
                cache_->seek(int64_t(flv::dataOffset(header)), ByteStream::kFromBeginning) &&
                cache_->readAll(previousSize, 4)) {
                mode_ = kFlv;
                save = true;
                raised = kPlayStart;
            } else {
                readError_ = true;
            }
        } else if (std::memcmp(head + 4, "moov", 4) == 0 || std::memcmp(head + 4, "wide", 4) == 0 || std::memcmp(head + 4, "ftyp", 4) == 0) {
            if (!mp4_)
                mp4_ = std::make_unique<Mp4StreamReader>(*cache_, static_cast<Mp4ReaderHost&>(*this));
            switch (mp4_->parseHeader(total, finished)) {
            case Mp4StreamReader::Header::kReady:
                mode_ = kMp4;
                save = true;
                raised = kPlayStart;
                break;
            case Mp4StreamReader::Header::kNoSupportedTrack:
                raised = kNoSupportedTrack;
                decided = save = true;
                break;
            case Mp4StreamReader::Header::kStructureInvalid:
                raised = kStructureInvalid;
                decided = save = true;
                break;
            case Mp4StreamReader::Header::kUndecided:
                break;
            }
        } else {
            // Playlists take a reader of their own; anything else is no stream.
            raised = kNotFound;
            decided = true;
        }
    }
    cache_->unlock(save);
    hold.lock();
    if (decided)
        sniffDone_ = true;
    if (mode_ == kMp4)
        flags_ &= ~uint32_t(kSeekPending);
    flags_ |= raised;
}

void ProgressiveStreamSource::mp4Pass(std::unique_lock<std::mutex>& hold)
{
    if (flags_ & kSeekPending) {
        const int32_t target = seekTarget_;
        const uint32_t serial = seekSerial_;
        const std::function<void()> taken = seekTakenHook_;
        Mp4StreamReader::Pass seeking;
        hold.unlock();
        if (taken)
            taken();
        mp4_->seek(target, seeking);
        hold.lock();
        // The end a seek past the last sample finds is no end of a seek asked since.
        const bool newest = serial == seekSerial_;
        settleSeek(serial, seeking.seekSettled);
        if (seeking.seekInvalid)
            lastValidSeekTime_ = seeking.lastValidSeekTime;
        passEnd_ = passEnd_ || (seeking.end && newest);
        passSeekDone_ = passSeekDone_ || seeking.seekDone;
        passSeekInvalid_ = passSeekInvalid_ || seeking.seekInvalid;
    }
    // Room for onMetaData, onXMPData and the two decoder configurations beside the sample.
    if (kRingSize - 1 - ringUsed() <= mp4_->resendCount() + 4 || (flags_ & kSeekPending))
        return;
    const int64_t total = totalLength_;
    Mp4StreamReader::Pass reading;
    hold.unlock();
    mp4_->readNext(total, reading);
    hold.lock();
    for (media::StreamMessage* message : reading.messages)
        pushRead(message);
    passEnd_ = passEnd_ || reading.end;
    if (reading.produced)
        busy_ = false;
    if (reading.time != -1)
        mp4_->advance();
}

bool ProgressiveStreamSource::readerAtEnd(int64_t total)
{
    int64_t position = 0;
    return !cache_->tell(position) || (total > 0 && position >= total);
}

void ProgressiveStreamSource::readNext()
{
    const int64_t total = totalLength();
    const auto atEnd = [&] { return readerAtEnd(total); };
    cache_->lock(true);
    const bool wasAtEnd = atEnd();
    uint8_t header[kTagHeader];
    media::StreamMessage* message = nullptr;
    if (!cache_->readAll(header, kTagHeader)) {
        readError_ = true;
    } else {
        const uint32_t size = flv::dataSize(header);
        message = flv::newMessage(header);
        if (!message) {
            readError_ = true;
        } else {
            uint8_t previousSize[flv::kPreviousTagSize];
            if (!cache_->readAll(message->payload(), int32_t(size)) || !cache_->readAll(previousSize, flv::kPreviousTagSize))
                readError_ = true;
            const uint8_t* data = message->payload();
            if (size >= 2 && message->type == media::StreamMessage::kAudio && (data[0] >> 4) == flv::kAac && data[1] == 0)
                passSequenceKind_ = kAacSequenceHeader;
            if (size >= 2 && message->type == media::StreamMessage::kVideo) {
                lastVideoCodec_ = data[0] & 0x0F;
                if (lastVideoCodec_ == kAvc && data[1] == 0)
                    passSequenceKind_ = kAvcSequenceHeader;
            }
        }
    }
    if (readError_) {
        if (message)
            message->release();
        passSequenceKind_ = 0;
        if (!wasAtEnd && atEnd())
            passEnd_ = true;
        cache_->unlock(false);
        return;
    }
    if (atEnd()) {
        passEnd_ = true;
        if (!eosPending_ && lastVideoCodec_ == kAvc)
            eosPending_ = true;
    }
    cache_->unlock(true);
    passTime_ = int32_t(message->timestamp);
    const uint8_t* data = message->payload();
    bool resend = false;
    if (message->type == media::StreamMessage::kVideo && message->payloadSize() >= 1) {
        videoSeen_ = true;
        passKeyframe_ = (data[0] >> 4) == 1;
        if ((data[0] & 0x0F) == kAvc && message->payloadSize() >= 2) {
            if (data[1] == 2)
                eosPending_ = false;
            else
                eosTime_ = message->timestamp + 1;
        }
        if (justSeeked_ && passKeyframe_) {
            resend = (data[0] & 0x0F) == kAvc && message->payloadSize() >= 2 && data[1] == 1;
            justSeeked_ = false;
        }
    }
    if (resend)
        resendSequenceHeaders(passTime_);
    std::lock_guard<std::mutex> hold(lock_);
    pushRead(message);
    busy_ = false;
}

void ProgressiveStreamSource::sendEndOfSequence()
{
    if (!eosPending_)
        return;
    eosPending_ = false;
    if (contentVersion_ <= 10 || ringUsed() == kRingSize - 1)
        return;
    media::StreamMessage* message = media::StreamMessage::create(5);
    if (!message)
        return;
    static constexpr uint8_t kEndOfSequence[] = {0x17, 0x02, 0x00, 0x00, 0x00};
    std::memcpy(message->payload(), kEndOfSequence, 5);
    message->type = media::StreamMessage::kVideo;
    message->setTimestamp(eosTime_);
    message->setStreamId(0);
    pushMessage(message);
}

int32_t ProgressiveStreamSource::findIndexAtTime(int32_t time) const
{
    // The last entry at or before the time; the first when it is already later.
    const auto after = std::upper_bound(index_.begin(), index_.end(), time, [](int32_t t, const IndexEntry& entry) { return t < entry.time; });
    return after == index_.begin() ? 0 : int32_t(after - index_.begin()) - 1;
}

void ProgressiveStreamSource::seekStep()
{
    int32_t target = 0;
    uint32_t serial = 0;
    std::function<void()> taken;
    {
        std::lock_guard<std::mutex> hold(lock_);
        target = seekTarget_;
        serial = seekSerial_;
        taken = seekTakenHook_;
    }
    if (taken)
        taken();
    eosPending_ = false;
    if (!index_.empty() && index_.back().time >= target) {
        int32_t i = findIndexAtTime(target);
        if (contentVersion_ > 7)
            while (i > 0 && index_[size_t(i - 1)].time == index_[size_t(i)].time)
                --i;
        bool found = true;
        if (videoSeen_) {
            while (size_t(i) < index_.size() && !index_[size_t(i)].keyframe)
                ++i;
            found = size_t(i) < index_.size();
        }
        if (found) {
            if (contentVersion_ > 7)
                while (i > 0 && index_[size_t(i - 1)].time == index_[size_t(i)].time)
                    --i;
            nextIndex_ = size_t(i);
            cache_->lock(true);
            const bool moved = cache_->seek(index_[size_t(i)].position, ByteStream::kFromBeginning);
            cache_->unlock(moved);
            std::lock_guard<std::mutex> hold(lock_);
            settleSeek(serial, true);
            if (contentVersion_ > 7)
                passSeekDone_ = true;
            justSeeked_ = true;
            return;
        }
    }
    // Beyond the index: the next tag is scanned and indexed, and the seek goes on.
    const int64_t total = totalLength();
    const auto atEnd = [&] { return readerAtEnd(total); };
    cache_->lock(true);
    int64_t position = 0;
    cache_->tell(position);
    const bool wasAtEnd = atEnd();
    uint8_t header[kTagHeader];
    bool skipFailed = false;
    if (cache_->readAll(header, kTagHeader)) {
        const uint32_t size = flv::dataSize(header);
        passTime_ = int32_t(flv::timestamp(header));
        uint8_t first[2] = {};
        const int32_t peek = int32_t(std::min<uint32_t>(size, 2));
        bool read = peek == 0 || cache_->readAll(first, peek);
        if (read && header[0] == media::StreamMessage::kAudio && size >= 2 && (first[0] >> 4) == flv::kAac && first[1] == 0)
            passSequenceKind_ = kAacSequenceHeader;
        if (read && header[0] == media::StreamMessage::kVideo) {
            videoSeen_ = true;
            passKeyframe_ = size >= 1 && (first[0] >> 4) == 1;
            if (size >= 2 && (first[0] & 0x0F) == kAvc && first[1] == 0)
                passSequenceKind_ = kAvcSequenceHeader;
        }
        int64_t landed = 0;
        int64_t end = 0;
        if (read && cache_->seek(int64_t(size) - peek + flv::kPreviousTagSize, ByteStream::kFromCurrent, &landed) && cache_->size(end) && landed - position == int64_t(kTagHeader) + size + flv::kPreviousTagSize) {
            passEnd_ = total > 0 && landed >= total;
            cache_->unlock(true);
            busy_ = false;
            if (contentVersion_ == 8)
                passSeekDone_ = true;
            return;
        }
        skipFailed = true;
        passTime_ = -1;
        passKeyframe_ = false;
        passSequenceKind_ = 0;
    }
    if (contentVersion_ > 7 && cache_->savedPosition() >= 0)
        cache_->seek(cache_->savedPosition(), ByteStream::kFromBeginning);
    const bool reachedEnd = !wasAtEnd && atEnd();
    cache_->unlock(false);
    if (!skipFailed && contentVersion_ <= 7) {
        passEnd_ = reachedEnd;
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // A seek asked since moves the reader away from the end this one found.
    passEnd_ = reachedEnd && serial == seekSerial_;
    if (contentVersion_ > 7) {
        uint32_t last = 0;
        for (auto entry = index_.rbegin(); entry != index_.rend(); ++entry) {
            if (!videoSeen_ || entry->keyframe) {
                last = uint32_t(entry->time);
                break;
            }
        }
        lastValidSeekTime_ = last;
    }
    passSeekInvalid_ = true;
    settleSeek(serial, true);
}

media::StreamMessage* ProgressiveStreamSource::readTagAt(int64_t position)
{
    cache_->lock(false);
    int64_t saved = 0;
    const bool told = cache_->tell(saved);
    uint8_t header[kTagHeader];
    media::StreamMessage* message = nullptr;
    if (cache_->seek(position, ByteStream::kFromBeginning) && cache_->readAll(header, kTagHeader)) {
        message = flv::newMessage(header);
        if (message && !cache_->readAll(message->payload(), message->payloadSize())) {
            message->release();
            message = nullptr;
        }
    }
    // The reader goes on from where it stood.
    if (told)
        cache_->seek(saved, ByteStream::kFromBeginning);
    cache_->unlock(false);
    return message;
}

void ProgressiveStreamSource::resendSequenceHeaders(int32_t time)
{
    for (; scannedCount_ < index_.size(); ++scannedCount_) {
        if (index_[scannedCount_].sequenceKind)
            sequenceHeaders_.insert(sequenceHeaders_.begin(), scannedCount_);
    }
    for (uint16_t kind : {kAvcSequenceHeader, kAacSequenceHeader}) {
        for (size_t entry : sequenceHeaders_) {
            if (index_[entry].sequenceKind != kind || index_[entry].time > time)
                continue;
            if (media::StreamMessage* message = readTagAt(index_[entry].position)) {
                message->setTimestamp(uint32_t(time));
                std::lock_guard<std::mutex> hold(lock_);
                pushRead(message);
            }
            break;
        }
    }
}

bool ProgressiveStreamSource::report(const char* code, const char* level, const std::string& details)
{
    return engine_.sourceStatus(code, level, details);
}

void ProgressiveStreamSource::feedEngine()
{
    bool added = false;
    int taken = 0;
    for (; taken < kRingSize; ++taken) {
        media::StreamMessage* message = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (readIndex_ == writeIndex_)
                break;
            if (engine_.queueFull())
                break;
            message = ring_[size_t(readIndex_)];
            readIndex_ = (readIndex_ + 1) % kRingSize;
        }
        switch (message->kind()) {
        case media::StreamMessage::Kind::kAudio:
        case media::StreamMessage::Kind::kVideo:
            engine_.queueMedia(message);
            added = true;
            break;
        case media::StreamMessage::Kind::kData:
            if (message->type == kAmf3Data || message->type == kAmf0Data) {
                engine_.queueData(message);
                added = true;
                break;
            }
            message->release();
            break;
        default:
            message->release();
            break;
        }
    }
    if (added || taken == kRingSize)
        wake();
}

bool ProgressiveStreamSource::closeOnCacheFailure()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!takeCacheFailure())
            return false;
    }
    engine_.closeForCacheFailure();
    return true;
}

bool ProgressiveStreamSource::preloadTick()
{
    if (closeOnCacheFailure())
        return false;
    if (engine_.bufferTimeMs() == 0)
        return true;
    for (int taken = 0; taken < kRingSize; ++taken) {
        media::StreamMessage* message = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (readIndex_ == writeIndex_)
                return true;
            message = ring_[size_t(readIndex_)];
            readIndex_ = (readIndex_ + 1) % kRingSize;
        }
        // A handler that closes the stream or plays another lets go of this source.
        if (message->type == kAmf3Data || message->type == kAmf0Data) {
            dataMarkerSent_ = false;
            if (!engine_.preloadData(message))
                return false;
        } else {
            const bool marks = !dataMarkerSent_ && message->timestamp != 0;
            message->release();
            if (marks) {
                dataMarkerSent_ = true;
                if (media::StreamMessage* marker = media::StreamMessage::create(0)) {
                    marker->type = kAmf0Data;
                    if (!engine_.preloadData(marker))
                        return false;
                }
            }
        }
        wake();
    }
    return true;
}

bool ProgressiveStreamSource::tick()
{
    constexpr uint32_t kNotices = kPlayStart | kEndOfData | kNotFound | kInvalidSeekTime | kSeekDone | kStructureInvalid | kNoSupportedTrack;
    if (closeOnCacheFailure())
        return false;
    uint32_t raised = 0;
    bool seeking = false;
    uint32_t lastValid = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (readIndex_ == writeIndex_ && !(flags_ & kNotices))
            return true;
        raised = flags_ & kNotices;
        // The end of data stays raised until the stream has played what it queued.
        flags_ &= ~(raised & ~uint32_t(kEndOfData));
        seeking = flags_ & kSeekPending;
        lastValid = lastValidSeekTime_;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.15g", lastValid / 1000.0);
    const auto reportRaised = [&] {
        return (!(raised & kPlayStart) || report("NetStream.Play.Start", "status")) &&
               (!(raised & kNotFound) || report("NetStream.Play.StreamNotFound", "error")) &&
               (!(raised & kInvalidSeekTime) || report("NetStream.Seek.InvalidTime", "error", seconds)) &&
               (!(raised & kSeekDone) || report("NetStream.Seek.Notify", "status"));
    };
    if (seeking) {
        if (!reportRaised())
            return false;
        wake();
        return true;
    }
    if (engine_.bufferTimeMs() != 0)
        feedEngine();
    bool stopped = false;
    if (raised & kEndOfData) {
        const bool drained = [this] {
            std::lock_guard<std::mutex> hold(lock_);
            return readIndex_ == writeIndex_;
        }();
        if (drained && engine_.endInput()) {
            stopped = true;
            std::lock_guard<std::mutex> hold(lock_);
            flags_ &= ~uint32_t(kEndOfData);
        }
        engine_.startPlayingOut();
    }
    if (!reportRaised())
        return false;
    if (stopped) {
        if (contentVersion_ <= 10 && !report("NetStream.Buffer.Flush", "status"))
            return false;
        if (!report("NetStream.Play.Stop", "status"))
            return false;
    }
    if ((raised & kStructureInvalid) && !report("NetStream.Play.FileStructureInvalid", "status"))
        return false;
    return !(raised & kNoSupportedTrack) || report("NetStream.Play.NoSupportedTrackFound", "status");
}

} // namespace net
