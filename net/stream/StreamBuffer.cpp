#include "net/stream/StreamBuffer.h"

#include "media/sound/StreamMessage.h"
#include "net/stream/QueueSpan.h"
#include "net/stream/StreamAudioChannel.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <span>
#include <utility>

namespace net::stream {

namespace {

constexpr int32_t kAudioKind = 0;
constexpr int32_t kVideoKind = 1;
constexpr int32_t kDataKind = 2;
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

bool isAvc(const media::StreamMessage& message)
{
    return message.kind() == media::StreamMessage::Kind::kVideo && message.payloadSize() > 1 && (message.payload()[0] & 0x0F) == 7;
}

bool isAvcConfig(const media::StreamMessage& message)
{
    return isAvc(message) && message.payload()[1] == 0 && highNibble(message) != 5;
}

bool isAvcEndOfSequence(const media::StreamMessage& message)
{
    return isAvc(message) && message.payload()[1] == 2;
}

bool isKeyframe(const media::StreamMessage& message)
{
    return message.kind() == media::StreamMessage::Kind::kVideo && highNibble(message) == 1;
}

// When a picture shows: AVC pictures carry their composition offset.
int32_t presentationTime(const media::StreamMessage& message)
{
    int32_t time = int32_t(message.timestamp);
    if (isAvc(message) && message.payload()[1] == 1 && message.payloadSize() >= 5) {
        const uint8_t* p = message.payload();
        int32_t offset = int32_t(p[2]) << 16 | int32_t(p[3]) << 8 | p[4];
        if (offset & 0x800000)
            offset -= 0x1000000;
        time += offset;
    }
    return time;
}

bool sameMessage(const media::StreamMessage& a, const media::StreamMessage& b, uint32_t bTime)
{
    return a.timestamp == bTime && a.payloadSize() == b.payloadSize() &&
           std::equal(a.payload(), a.payload() + a.payloadSize(), b.payload());
}

// A data message for "onMetaData": an AMF0 string of that name first, in any case.
bool isMetaData(const media::StreamMessage& message)
{
    static constexpr char kName[] = "onmetadata";
    constexpr size_t length = sizeof kName - 1;
    const uint8_t* p = message.payload();
    if (message.kind() != media::StreamMessage::Kind::kData || message.payloadSize() < int32_t(3 + length) || p[0] != 2 ||
        (size_t(p[1]) << 8 | p[2]) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(p[3 + i]) != kName[i])
            return false;
    return true;
}

// A copy stamped `time` that remembers the time the original came with.
media::StreamMessage* restampedCopy(const media::StreamMessage& message, uint32_t time)
{
    media::StreamMessage* copy = message.copy();
    if (copy) {
        copy->receivedTimestamp = message.receivedTimestamp >= 0 ? message.receivedTimestamp : int32_t(message.timestamp);
        copy->timestamp = time;
    }
    return copy;
}

void replaceKept(media::StreamMessage*& kept, media::StreamMessage* message)
{
    if (kept)
        kept->release();
    kept = message;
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
        // read; what script appends comes once, and what a server goes on sending to a stream
        // paused into its buffer is what plays after the resume, so both are kept.
        const bool pausedDrops = state_.paused && !state_.appendedBytes && !state_.pausingIntoBuffer;
        if (!pausedDrops ? bufferTime_ == 0
                         : bufferTime_ == 0 || state_.progressive || lastVideoTime_ == -1 || int32_t(message->timestamp) != lastVideoTime_) {
            message->release();
            return;
        }
        if (resumeFloor_ >= 0 && !state_.progressive) {
            const int32_t time = int32_t(message->timestamp);
            if (time < resumeFloor_ || (time == resumeFloor_ && type == media::StreamMessage::kVideo)) {
                message->release();
                return;
            }
            resumeFloor_ = -1;
        }
    }
    if (audioGate_ && type == media::StreamMessage::kAudio) {
        if (int32_t(message->timestamp) < state_.lastFedAudio && !isAacHeader(*message)) {
            message->release();
            return;
        }
        audioGate_ = false;
    }
    // With the back buffer, what the server sends again after a seek inside it comes twice.
    if (const Queue& queue = forward_[size_t(message->kind())]; state_.backBufferInUse && !queue.empty() &&
        (message->timestamp < queue.back()->timestamp || sameMessage(*queue.back(), *message, message->timestamp))) {
        message->release();
        return;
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
    anchor_ = {};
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
        // Paused inside what it holds (an in-buffer seek or step), the stream tells a flush.
        if (state_.backBufferInUse && state_.paused)
            flushPending_ = true;
        return;
    }
    lastVideoTime_ = -1;
    resumeFloor_ = -1;
    waitForKeyframe_ = true;
    state_.pauseHold = flushNotice;
    emptyTime_ = kNoTime;
    fullTime_ = kNoTime;
    buffering_ = true;
    inputEnded_ = false;
    flushPending_ = false;
    state_.syncPending = true;
    clearQueues();
    clearBackBuffer();
}

void StreamBuffer::clearBackBuffer()
{
    for (Queue& queue : back_) {
        for (media::StreamMessage* message : queue)
            message->release();
        queue.clear();
    }
    replaceKept(keptAvcConfig_, nullptr);
    replaceKept(keptMetadata_, nullptr);
}

void StreamBuffer::setBackBufferTime(int32_t ms)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    backBufferTime_ = ms;
}

void StreamBuffer::recordPlayed(const media::StreamMessage& message)
{
    const media::StreamMessage::Kind kind = message.kind();
    if (kind == media::StreamMessage::Kind::kAggregate)
        return;
    const bool restamped = message.receivedTimestamp >= 0 && uint32_t(message.receivedTimestamp) != message.timestamp;
    const bool video = kind == media::StreamMessage::Kind::kVideo;
    if ((video && highNibble(message) == 5 && message.payloadSize() >= 2 && (message.payload()[1] == 2 || message.payload()[1] == 3)) ||
        (restamped && (isAvcConfig(message) || kind == media::StreamMessage::Kind::kData)) ||
        (message.receivedTimestamp >= 0 && isZeroLengthAudio(&message)))
        return;
    const uint32_t time = message.receivedTimestamp >= 0 ? uint32_t(message.receivedTimestamp) : message.timestamp;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Queue& queue = back_[size_t(kind)];
    if (!queue.empty() && (time < queue.back()->timestamp || sameMessage(*queue.back(), message, time)))
        return;
    media::StreamMessage* copy = message.copy();
    if (!copy)
        return;
    copy->timestamp = time;
    const int32_t current = state_.currentMs();
    const int32_t reference = current == -1 ? int32_t(time) : std::min(current, int32_t(time));
    Queue& videos = back_[size_t(media::StreamMessage::Kind::kVideo)];
    // A jump in the video (a seek by the server) leaves nothing of the old place worth keeping.
    const bool videoTooOld = video && !videos.empty() && backBufferTime_ < int32_t(time - videos.back()->timestamp);
    queue.push_back(copy);
    if (videoTooOld) {
        dropVideoBefore(videos.size() - 1);
        trimAudioAndDataByTime(reference, time);
    } else if (isKeyframe(*copy)) {
        // Back to the newest keyframe that is old enough that what comes before it can go.
        size_t keyframe = SIZE_MAX;
        for (size_t i = 0; i < videos.size() && backBufferTime_ < reference - int32_t(videos[i]->timestamp); ++i) {
            if (isKeyframe(*videos[i]))
                keyframe = i;
        }
        if (keyframe != SIZE_MAX && keyframe != 0) {
            const uint32_t cut = videos[keyframe]->timestamp;
            dropVideoBefore(keyframe);
            dropAudioAndDataBefore(cut);
        }
    } else if (kind == media::StreamMessage::Kind::kAudio && videos.empty()) {
        trimAudioAndDataByTime(reference, time);
    }
}

void StreamBuffer::dropVideoBefore(size_t count)
{
    Queue& videos = back_[size_t(media::StreamMessage::Kind::kVideo)];
    for (size_t i = 0; i < count; ++i) {
        media::StreamMessage* message = videos.front();
        videos.pop_front();
        if (isAvcConfig(*message))
            replaceKept(keptAvcConfig_, message);
        else
            message->release();
    }
}

void StreamBuffer::dropBackHeads(int32_t kind, const std::function<bool(const Queue&)>& more)
{
    Queue& queue = back_[size_t(kind)];
    media::StreamMessage* aacHeader = nullptr;
    while (!queue.empty() && more(queue)) {
        media::StreamMessage* head = queue.front();
        queue.pop_front();
        if (kind == kAudioKind && isAacHeader(*head))
            replaceKept(aacHeader, head);
        else if (kind == kDataKind && isMetaData(*head))
            replaceKept(keptMetadata_, head);
        else
            head->release();
    }
    // The newest AAC configuration stays in front of the AAC audio that is left.
    if (aacHeader && !queue.empty() && highNibble(*queue.front()) == 10) {
        aacHeader->timestamp = queue.front()->timestamp;
        queue.push_front(aacHeader);
    } else if (aacHeader) {
        aacHeader->release();
    }
}

void StreamBuffer::dropAudioAndDataBefore(uint32_t time)
{
    for (int32_t kind : {kAudioKind, kDataKind})
        dropBackHeads(kind, [time](const Queue& queue) { return queue.front()->timestamp < time; });
}

void StreamBuffer::trimAudioAndDataByTime(int32_t reference, uint32_t messageTime)
{
    const int32_t limit = backBufferTime_;
    dropBackHeads(kAudioKind,
                  [&](const Queue& queue) { return queue.size() >= 2 && limit < reference - int32_t(queue[1]->timestamp); });
    dropBackHeads(kDataKind,
                  [&](const Queue& queue) { return queue.size() >= 2 && limit < int32_t(messageTime) - int32_t(queue[1]->timestamp); });
}

bool StreamBuffer::seekInBuffer(int32_t t)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto inRange = [&](media::StreamMessage::Kind kind) {
        const Queue& back = back_[size_t(kind)];
        const Queue& forward = forward_[size_t(kind)];
        const media::StreamMessage* earliest = !back.empty() ? back.front() : !forward.empty() ? forward.front() : nullptr;
        const media::StreamMessage* latest = !forward.empty() ? forward.back() : !back.empty() ? back.back() : nullptr;
        return earliest && int64_t(earliest->timestamp) <= t && int64_t(latest->timestamp) >= t;
    };
    if (!inRange(media::StreamMessage::Kind::kVideo) && !inRange(media::StreamMessage::Kind::kAudio))
        return false;
    // Each kind's back buffer goes in front of its forward buffer again, and what comes before
    // the new place goes back behind it.
    const auto rejoin = [&](media::StreamMessage::Kind kind) -> Queue& {
        Queue& back = back_[size_t(kind)];
        Queue& forward = forward_[size_t(kind)];
        forward.insert(forward.begin(), back.begin(), back.end());
        back.clear();
        return forward;
    };
    const auto moveBack = [&](media::StreamMessage::Kind kind, size_t count) {
        Queue& forward = forward_[size_t(kind)];
        back_[size_t(kind)].insert(back_[size_t(kind)].end(), forward.begin(), forward.begin() + long(count));
        forward.erase(forward.begin(), forward.begin() + long(count));
    };

    Queue& videos = rejoin(media::StreamMessage::Kind::kVideo);
    size_t config = SIZE_MAX, keyframe = SIZE_MAX, stop = 0;
    for (; stop < videos.size(); ++stop) {
        media::StreamMessage* message = videos[stop];
        if (highNibble(*message) == 5 && message->payloadSize() >= 2) {
            message->release();
            videos.erase(videos.begin() + long(stop--));
            continue;
        }
        if (presentationTime(*message) > t)
            break;
        if (isAvcConfig(*message))
            config = stop;
        else if (isKeyframe(*message))
            keyframe = stop;
    }
    size_t target = keyframe != SIZE_MAX ? keyframe : stop;
    if (target < videos.size()) {
        // The decoder needs the configuration right before the picture it starts at.
        const media::StreamMessage* header = config != SIZE_MAX && config < target ? videos[config] : keptAvcConfig_;
        if (header && isAvc(*videos[target]) && !(config != SIZE_MAX && config + 1 == target)) {
            if (media::StreamMessage* copy = restampedCopy(*header, videos[target]->timestamp)) {
                videos.insert(videos.begin() + long(target), copy);
            }
        } else if (config != SIZE_MAX && config + 1 == target) {
            --target;
        }
        moveBack(media::StreamMessage::Kind::kVideo, target);
    } else {
        moveBack(media::StreamMessage::Kind::kVideo, videos.size());
    }
    state_.playhead = t / 1000.0;

    Queue& audio = rejoin(media::StreamMessage::Kind::kAudio);
    size_t first = 0;
    const media::StreamMessage* aacHeader = nullptr;
    for (; first < audio.size() && int64_t(audio[first]->timestamp) < t; ++first) {
        if (audio[first]->payloadSize() > 1 && isAacHeader(*audio[first]))
            aacHeader = audio[first];
    }
    if (aacHeader) {
        if (media::StreamMessage* copy = restampedCopy(*aacHeader, uint32_t(t)))
            audio.insert(audio.begin() + long(first), copy);
    }
    const uint32_t audioStream = audio.empty() ? 0 : audio.front()->streamId;
    moveBack(media::StreamMessage::Kind::kAudio, first);
    if (state_.audioFormat != PlaybackState::kNoCodec) {
        if (media::StreamMessage* gap = media::StreamMessage::create(0)) {
            gap->type = media::StreamMessage::kAudio;
            gap->timestamp = uint32_t(t);
            gap->receivedTimestamp = 0;
            gap->setStreamId(audioStream);
            audio.push_front(gap);
        }
    }

    Queue& data = rejoin(media::StreamMessage::Kind::kData);
    size_t firstData = 0;
    const media::StreamMessage* metadata = nullptr;
    for (; firstData < data.size() && int64_t(data[firstData]->timestamp) < t; ++firstData) {
        if (isMetaData(*data[firstData]))
            metadata = data[firstData];
    }
    if (!metadata)
        metadata = keptMetadata_;
    if (metadata) {
        if (media::StreamMessage* copy = restampedCopy(*metadata, uint32_t(t)))
            data.insert(data.begin() + long(firstData), copy);
    }
    moveBack(media::StreamMessage::Kind::kData, firstData);
    return true;
}

double StreamBuffer::backBufferLength() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t start = kNoTime, end = 0;
    // Audio and video, the first two kinds.
    if (!widenToQueueSpan(std::span(back_.data(), 2), start, end))
        return 0;
    const int32_t current = state_.currentMs();
    const uint32_t until = current == -1 || uint32_t(current) < start ? end : uint32_t(current);
    return until == start || start == kNoTime ? 1 : double(until) - double(start);
}

uint32_t StreamBuffer::backBufferCount() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    size_t count = 0;
    for (const Queue& queue : back_)
        count = std::max(count, queue.size());
    return uint32_t(count);
}

int64_t StreamBuffer::backBufferHeadTime() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (int32_t kind : {kVideoKind, kAudioKind}) {
        if (!back_[size_t(kind)].empty())
            return back_[size_t(kind)].front()->timestamp;
    }
    return -1;
}

int32_t StreamBuffer::stepTarget(int32_t frames, int32_t reference, bool video) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t kind = video ? kVideoKind : kAudioKind;
    const Queue& back = back_[size_t(kind)];
    const Queue& forward = forward_[size_t(kind)];
    // One timeline: the back buffer, then the forward buffer.
    const int64_t count = int64_t(back.size() + forward.size());
    const auto at = [&](int64_t i) { return size_t(i) < back.size() ? back[size_t(i)] : forward[size_t(i) - back.size()]; };
    int64_t i = int64_t(back.size()) - 1;
    while (i >= 0 && presentationTime(*at(i)) > reference)
        --i;
    if (i < 0)
        return -1;
    const int64_t direction = frames > 0 ? 1 : -1;
    // Pictures decoded out of their order are counted in the order they show.
    i = std::clamp<int64_t>(i - direction * 5, 0, count - 1);
    const auto beyond = [&](int64_t j) {
        const media::StreamMessage& message = *at(j);
        return !isAvcConfig(message) && !isAvcEndOfSequence(message) && (direction > 0 ? presentationTime(message) > reference
                                                                                         : presentationTime(message) < reference);
    };
    int32_t d = std::abs(frames);
    for (; d > 5 && i >= 0 && i < count; i += direction) {
        if (beyond(i))
            --d;
    }
    std::vector<int32_t> times;
    for (; times.size() < 10 && i >= 0 && i < count; i += direction) {
        if (beyond(i))
            times.push_back(presentationTime(*at(i)));
    }
    if (direction > 0)
        std::sort(times.begin(), times.end());
    else
        std::sort(times.begin(), times.end(), std::greater<int32_t>());
    return d >= 1 && int32_t(times.size()) >= d ? times[size_t(d - 1)] : -1;
}

void StreamBuffer::setStepNotify()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingStepNotify_ = true;
    pendingPlayStart_ = true;
}

uint32_t StreamBuffer::bufferLengthLocked(bool useClock) const
{
    uint32_t start = kNoTime;
    uint32_t end = 0;
    const bool any = widenToQueueSpan(forward_, start, end);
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
    anchor_ = {0, timestamp};
    lastAudioClock_ = timestamp;
    lastAudioClockTick_ = uint32_t(clockBase_);
    ranOnPastSound_ = false;
    lastCatchUpTick_ = clockBase_;
}

bool StreamBuffer::clockRunning() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return clockBase_ != -1;
}

int32_t StreamBuffer::currentTime(const StreamAudioChannel* channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int32_t now = int32_t(clock_());
    if (clockBase_ == -1)
        return int32_t(state_.playhead * 1000);
    if (state_.audioFormat == PlaybackState::kNoCodec) {
        // A stream without audio beyond its bufferTimeMax plays a little faster until it is back.
        const int32_t rate = catchUpRate();
        if (rate == 0) {
            lastCatchUpTick_ = now;
        } else if (const int32_t gained = (now - lastCatchUpTick_) / rate; gained > 0) {
            anchor_.timestamp += gained;
            lastCatchUpTick_ += gained * rate;
        }
        return anchor_.timestamp + std::max(0, now - clockBase_);
    }
    const double ranOn = lastAudioClock_ + double(std::max(0, int32_t(uint32_t(now) - lastAudioClockTick_)));
    if (!channel || !channel->running())
        return int32_t(std::lround(ranOn));
    const double sounded = channel->soundedSamples(uint32_t(now)) * 1000 / 44100 + anchor_.timestamp;
    // Past the end of its sound the stream's pictures still play: the clock runs on, and sound
    // the pipeline still finds after that never takes it back.
    ranOnPastSound_ = ranOnPastSound_ || (inputEnded_ && forward_[size_t(media::StreamMessage::Kind::kAudio)].empty() && channel->dry());
    if (ranOnPastSound_)
        return int32_t(std::lround(std::max(sounded, ranOn)));
    lastAudioClock_ = sounded;
    lastAudioClockTick_ = uint32_t(now);
    return int32_t(std::lround(sounded));
}

void StreamBuffer::audioPulled(int32_t frames, int32_t played, StreamAudioChannel& channel)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int64_t rebased = 0;
    anchor_.advance(frames, channel.rateShift(), played, rebased);
    if (rebased != 0)
        channel.rebase(-rebased);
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
    bool pause, unpause, seek, step, playStart, playStop, flush;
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
        step = std::exchange(pendingStepNotify_, false);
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
    if (step)
        notices.push_back({"NetStream.Step.Notify", {}});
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

void StreamBuffer::suppressPauseNotice()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++suppressedPauseNotices_;
}

void StreamBuffer::setPauseNotify()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingPauseNotify_ = true;
}

void StreamBuffer::setUnpauseNotify(bool playStart)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    pendingUnpauseNotify_ = true;
    pendingPlayStart_ = pendingPlayStart_ || playStart;
}

void StreamBuffer::setResumeFloor(int32_t time)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    resumeFloor_ = time;
}

} // namespace net::stream
