#include "net/stream/StreamBuffer.h"

#include "media/sound/StreamMessage.h"

#include <algorithm>
#include <utility>

namespace net::stream {

namespace {

constexpr int32_t kAudioKind = 0;
constexpr int32_t kVideoKind = 1;
constexpr int32_t kNotificationInterval = 100;
// A zero-length audio message ends the buffering of a live stream once this much is queued.
constexpr uint32_t kLiveEndOfBurst = 40;

int32_t highNibble(const media::StreamMessage& message)
{
    return message.payloadSize() > 0 ? message.payload()[0] >> 4 : 0;
}

// The info frame a source stamps 1 to announce the stream.
bool isLeadingInfoFrame(const media::StreamMessage& message)
{
    return message.kind() == media::StreamMessage::Kind::kVideo && highNibble(message) == 5 && message.timestamp == 1;
}

bool isAacHeader(const media::StreamMessage& message)
{
    return message.payloadSize() >= 2 && highNibble(message) == 10 && message.payload()[1] == 0;
}

// Sound formats the stream's sound decoders play.
bool isPlayableSound(int32_t format)
{
    return (format >= 0 && format <= 8) || format == 10 || format == 11;
}

bool isZeroLengthAudio(const media::StreamMessage* message)
{
    return message && message->kind() == media::StreamMessage::Kind::kAudio && message->payloadSize() == 0;
}

} // namespace

StreamBuffer::StreamBuffer(Clock clock, PlaybackState& state) : clock_(std::move(clock)), state_(state)
{
    reset(false, false);
    lastNotificationTick_ = int32_t(clock_());
}

StreamBuffer::~StreamBuffer()
{
    reset(false, false);
}

void StreamBuffer::clearQueues()
{
    for (Queue& queue : forward_) {
        for (media::StreamMessage* message : queue)
            message->release();
        queue.clear();
    }
}

void StreamBuffer::enqueue(media::StreamMessage* message, bool force)
{
    if (!message)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const uint8_t type = message->type;
    if (!force) {
        // A paused server stream is sent again from the pause and a paused source holds what it
        // read; what script appends comes once, so it is kept for the resume.
        const bool pausedDrops = state_.paused && !state_.appendedBytes;
        if (!pausedDrops ? bufferTime_ == 0
                         : bufferTime_ == 0 || state_.progressive || lastVideoTime_ == -1 || int32_t(message->timestamp) != lastVideoTime_) {
            message->release();
            return;
        }
    }
    if (audioGate_ && type == media::StreamMessage::kAudio) {
        if (int32_t(message->timestamp) < state_.lastFedAudio && !isAacHeader(*message)) {
            message->release();
            return;
        }
        audioGate_ = false;
    }
    if (!force && !state_.progressive) {
        if (type == media::StreamMessage::kVideo && !isLeadingInfoFrame(*message)) {
            lastReceiveTime_ = int32_t(message->timestamp);
            lastVideoTime_ = int32_t(message->timestamp);
        } else if (lastVideoTime_ == -1) {
            lastReceiveTime_ = int32_t(message->timestamp);
        }
    }
    if (type == media::StreamMessage::kAudio) {
        if (state_.audioDisabled || (message->payloadSize() > 0 && !isPlayableSound(highNibble(*message)))) {
            message->release();
            return;
        }
    } else if (type == media::StreamMessage::kVideo && message->payloadSize() > 0 && waitForKeyframe_) {
        const int32_t nibble = highNibble(*message);
        if (nibble == 1) {
            waitForKeyframe_ = false;
        } else if (nibble != 5) {
            message->release();
            return;
        }
    }
    forward_[size_t(message->kind())].push_back(message);
    if (buffering_)
        checkFullLocked(message);
}

bool StreamBuffer::readyLocked(const media::StreamMessage* message) const
{
    if (!buffering_)
        return false;
    if (inputEnded_)
        return true;
    const uint32_t length = bufferLengthLocked(true);
    if (length >= bufferTime_)
        return true;
    return isZeroLengthAudio(message) && length >= kLiveEndOfBurst && !recorded_;
}

void StreamBuffer::checkFull(const media::StreamMessage* message)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    checkFullLocked(message);
}

void StreamBuffer::checkFullLocked(const media::StreamMessage* message)
{
    if (!readyLocked(message))
        return;
    buffering_ = false;
    fullTime_ = clock_();
}

media::StreamMessage* StreamBuffer::takeEarliestDue(uint32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Queue* earliest = nullptr;
    for (int32_t kind : {kAudioKind, kVideoKind}) {
        Queue& queue = forward_[size_t(kind)];
        if (!queue.empty() && queue.front()->timestamp <= t && (!earliest || queue.front()->timestamp < earliest->front()->timestamp))
            earliest = &queue;
    }
    if (!earliest)
        return nullptr;
    media::StreamMessage* head = earliest->front();
    earliest->pop_front();
    return head;
}

void StreamBuffer::appendData(media::StreamMessage* message)
{
    if (!message)
        return;
    if (message->type != 18) {
        message->release();
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    forward_[size_t(media::StreamMessage::Kind::kData)].push_back(message);
}

media::StreamMessage* StreamBuffer::popHead(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Queue& queue = forward_[size_t(kind)];
    if (queue.empty())
        return nullptr;
    media::StreamMessage* head = queue.front();
    queue.pop_front();
    return head;
}

const media::StreamMessage* StreamBuffer::peekHead(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return forward_[size_t(kind)].empty() ? nullptr : forward_[size_t(kind)].front();
}

const media::StreamMessage* StreamBuffer::peekSecond(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return forward_[size_t(kind)].size() < 2 ? nullptr : forward_[size_t(kind)][1];
}

bool StreamBuffer::empty() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return std::all_of(forward_.begin(), forward_.end(), [](const Queue& queue) { return queue.empty(); });
}

void StreamBuffer::reset(bool flushNotice, bool keepPosition)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    fullReported_ = false;
    audioGate_ = false;
    clockBase_ = -1;
    clockTimestamp_ = 0;
    if (keepPosition) {
        if (flushNotice) {
            flushPending_ = true;
            return;
        }
        if (!buffering_) {
            emptyTime_ = kNoTime;
            if (!state_.paused)
                fullTime_ = clock_();
        }
        return;
    }
    lastVideoTime_ = -1;
    waitForKeyframe_ = true;
    state_.pauseHold = flushNotice;
    emptyTime_ = kNoTime;
    fullTime_ = kNoTime;
    buffering_ = true;
    inputEnded_ = false;
    flushPending_ = false;
    state_.syncPending = true;
    clearQueues();
}

uint32_t StreamBuffer::bufferLengthLocked(bool useClock) const
{
    bool any = false;
    uint32_t start = kNoTime;
    uint32_t end = 0;
    for (const Queue& queue : forward_) {
        if (queue.empty())
            continue;
        any = true;
        start = std::min(start, queue.front()->timestamp);
        end = std::max(end, queue.back()->timestamp);
    }
    if (useClock && !state_.playCompleteSeen) {
        const int32_t current = state_.currentMs();
        if (current != -1 && uint32_t(current) < start)
            start = uint32_t(current);
        const int32_t fed = state_.lastFed();
        if (!any || int32_t(end) < fed) {
            if (!any && fed <= int32_t(start))
                return 0;
            end = uint32_t(fed);
        }
    } else if (!any) {
        return 0;
    }
    if (end < start)
        return 0;
    return end == start || start == kNoTime ? 1 : end - start;
}

uint32_t StreamBuffer::bufferLength(bool useClock) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bufferLengthLocked(useClock);
}

double StreamBuffer::kindBytes(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    double total = 0;
    for (const media::StreamMessage* message : forward_[size_t(kind)])
        total += message->payloadSize();
    return total;
}

double StreamBuffer::kindLength(int32_t kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const Queue& queue = forward_[size_t(kind)];
    if (queue.empty())
        return 0;
    size_t head = 0;
    if (isLeadingInfoFrame(*queue.front())) {
        if (queue.size() == 1)
            return 1;
        head = 1;
    }
    const uint32_t first = queue[head]->timestamp;
    const uint32_t last = queue.back()->timestamp;
    return first == last || first == kNoTime ? 1 : double(last - first);
}

uint32_t StreamBuffer::lastTimestamp() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto tail = [this](int32_t kind) { return forward_[size_t(kind)].empty() ? 0 : forward_[size_t(kind)].back()->timestamp; };
    return std::max(tail(kAudioKind), tail(kVideoKind));
}

void StreamBuffer::setBufferTime(uint32_t ms)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    bufferTime_ = ms;
}

uint32_t StreamBuffer::bufferTime() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bufferTime_;
}

void StreamBuffer::setSeekNotify(int32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingSeekNotify_ = true;
    seekNotifyTime_ = t;
    pendingPlayStart_ = true;
}

void StreamBuffer::markInputEnded()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!inputEnded_)
        flushPending_ = true;
    inputEnded_ = true;
    checkFull();
}

void StreamBuffer::resumeInput()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    inputEnded_ = false;
}

void StreamBuffer::enterBuffering()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (buffering_ || bufferTime_ == 0)
        return;
    if (fullReported_)
        emptyTime_ = clock_();
    if (state_.audioFormat == PlaybackState::kNoCodec) {
        clockBase_ = -1;
        state_.syncTarget = int32_t(state_.playhead * 1000);
        state_.syncPending = true;
    }
    buffering_ = true;
}

void StreamBuffer::startClock(int32_t timestamp)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    clockBase_ = int32_t(clock_());
    clockTimestamp_ = timestamp;
    lastCatchUpTick_ = clockBase_;
}

bool StreamBuffer::clockRunning() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return clockBase_ != -1;
}

int32_t StreamBuffer::currentTime()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t now = int32_t(clock_());
    if (clockBase_ == -1)
        return int32_t(state_.playhead * 1000);
    // A stream without audio beyond its bufferTimeMax plays a little faster until it is back.
    const int32_t rate = state_.audioFormat == PlaybackState::kNoCodec ? catchUpRate() : 0;
    if (rate == 0) {
        lastCatchUpTick_ = now;
    } else if (const int32_t gained = (now - lastCatchUpTick_) / rate; gained > 0) {
        clockTimestamp_ += gained;
        lastCatchUpTick_ += gained * rate;
    }
    return clockTimestamp_ + std::max(0, now - clockBase_);
}

int32_t StreamBuffer::catchUpRate() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!state_.appendedBytes && (recorded_ || state_.progressive))
        return 0;
    const uint32_t m = state_.bufferTimeMax != 0 ? state_.bufferTimeMax : state_.forcedMinimumBuffer && bufferTime_ == 0 ? 300 : 0;
    const uint32_t length = bufferLengthLocked(true);
    if (m == 0 || length < m)
        return 0;
    const int64_t k = std::max<int64_t>(0, int64_t(m) - int64_t(bufferTime_));
    const int64_t e = int64_t(length) - int64_t(m);
    return 2 * k < e ? 16 : k < e ? 32 : 64;
}

std::vector<BufferNotice> StreamBuffer::runNotifications()
{
    std::vector<BufferNotice> notices;
    bool pause, unpause, seek, playStart, playStop, flush;
    int32_t seekTime;
    std::vector<const char*> bufferCodes;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const int32_t now = int32_t(clock_());
        if (bufferTime_ == 0 || now - kNotificationInterval < lastNotificationTick_)
            return notices;
        lastNotificationTick_ = now;
        pause = std::exchange(pendingPauseNotify_, false);
        unpause = std::exchange(pendingUnpauseNotify_, false);
        seek = std::exchange(pendingSeekNotify_, false);
        seekTime = seekNotifyTime_;
        playStart = std::exchange(pendingPlayStart_, false);
        playStop = playStart && pendingPlayStop_;
        flush = std::exchange(flushPending_, false);
        const auto takeEmpty = [&] {
            if (emptyTime_ != kNoTime)
                bufferCodes.push_back("NetStream.Buffer.Empty");
            emptyTime_ = kNoTime;
        };
        const auto takeFull = [&] {
            if (fullTime_ != kNoTime) {
                bufferCodes.push_back("NetStream.Buffer.Full");
                fullReported_ = true;
            }
            fullTime_ = kNoTime;
        };
        if (emptyTime_ != kNoTime && fullTime_ != kNoTime && fullTime_ < emptyTime_) {
            takeFull();
            takeEmpty();
        } else {
            takeEmpty();
            takeFull();
        }
    }
    if (pause)
        notices.push_back({"NetStream.Pause.Notify", {}});
    if (unpause)
        notices.push_back({"NetStream.Unpause.Notify", {}});
    if (seek)
        notices.push_back({"NetStream.Seek.Notify", "Seeking " + std::to_string(seekTime) + ";client-inBufferSeek"});
    if (!state_.progressive && !state_.appendedBytes) {
        if (playStart) {
            state_.serverPlayStarted = true;
            state_.serverStreamStopped = false;
        }
        if (playStop)
            state_.serverStreamStopped = true;
    }
    if (playStart)
        notices.push_back({"NetStream.Play.Start", {}});
    if (playStop)
        notices.push_back({"NetStream.Play.Stop", {}});
    for (const char* code : bufferCodes)
        notices.push_back({code, {}});
    if (flush || playStop)
        notices.push_back({"NetStream.Buffer.Flush", {}});
    return notices;
}

bool StreamBuffer::buffering() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return buffering_;
}

bool StreamBuffer::inputEnded() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return inputEnded_;
}

void StreamBuffer::setRecorded(bool recorded)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    recorded_ = recorded;
}

bool StreamBuffer::recorded() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return recorded_;
}

void StreamBuffer::setPendingPlayStop(bool pending)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingPlayStop_ = pending;
}

int32_t StreamBuffer::lastReceiveTime() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastReceiveTime_;
}

void StreamBuffer::setLastReceiveTime(int32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    lastReceiveTime_ = t;
}

void StreamBuffer::setLastVideoTime(int32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    lastVideoTime_ = t;
}

void StreamBuffer::setWaitForKeyframe(bool wait)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    waitForKeyframe_ = wait;
}

void StreamBuffer::setServerPauseSent(bool sent)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    serverPauseSent_ = sent;
}

bool StreamBuffer::serverPauseSent() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return serverPauseSent_;
}

int32_t StreamBuffer::takeSuppressedPauseNotice()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (suppressedPauseNotices_ <= 0)
        return 0;
    return suppressedPauseNotices_--;
}

} // namespace net::stream
