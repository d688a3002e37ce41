#include "platform/host/audio/AudioEngine.h"

#include "platform/host/audio/AudioQueue.h"
#include "platform/host/audio/WavFileSink.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/HostConfig.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>

namespace platform::host {

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;
// The pacing thread's period on a clock that moves by itself.
constexpr uint64_t kPacingNanoseconds = 5000000;
// The pacing step on a stepped clock.
constexpr uint64_t kStepNanoseconds = 1000000;

std::atomic<AudioEngine*> installedEngine{nullptr};

} // namespace

// An audio queue over the engine: its buffers play in the order enqueued; each one played goes
// back to the owner through the callback, on the queue's own thread.
class EngineAudioQueue final : public at::AudioQueue
{
public:
    EngineAudioQueue(AudioEngine& engine, const at::AudioStreamBasicDescription& format,
                     at::AudioQueueOutputCallback callback, at::AudioQueueInputCallback inputCallback, void* userData)
        : engine_(engine), rate_(uint32_t(format.sampleRate)), channels_(format.channelsPerFrame),
          bytesPerSample_(format.bitsPerChannel / 8), callback_(callback), inputCallback_(inputCallback),
          userData_(userData), thread_([this] { runCallbacks(); })
    {
        engine_.attach(this);
    }

    bool isInput() const { return inputCallback_ != nullptr; }

    // Under the engine's mutex: fills enqueued input buffers with the source's samples up to the
    // engine frame; a full buffer goes to the callback thread. Answers whether one did.
    bool captureUpTo(uint64_t engineFrame, const AudioSource& source)
    {
        if (!running_)
            return false;
        const uint64_t due = (engineFrame - startFrame_) * rate_ / AudioEngine::kRate;
        bool finished = false;
        while (captured_ < due) {
            if (queued_.empty()) {
                // Nobody listens: what is heard meanwhile is lost, as on a device.
                captured_ = due;
                break;
            }
            Queued& head = queued_.front();
            const uint32_t frameBytes = channels_ * bytesPerSample_;
            const uint64_t room = head.buffer->audioDataBytesCapacity / frameBytes - head.framesDone;
            const uint64_t count = std::min(room, due - captured_);
            auto* bytes = static_cast<uint8_t*>(head.buffer->audioData) + head.framesDone * frameBytes;
            for (uint64_t i = 0; i < count; ++i) {
                const int16_t sample = source.sampleAt(captured_ + i, rate_);
                for (uint32_t c = 0; c < channels_; ++c, bytes += bytesPerSample_) {
                    if (bytesPerSample_ == 1)
                        *bytes = uint8_t((sample >> 8) + 128);
                    else
                        std::memcpy(bytes, &sample, 2);
                }
            }
            captured_ += count;
            head.framesDone += count;
            if (head.framesDone * frameBytes + frameBytes > head.buffer->audioDataBytesCapacity) {
                head.buffer->audioDataByteSize = uint32_t(head.framesDone * frameBytes);
                finishHead();
                finished = true;
            }
        }
        return finished;
    }

    at::OSStatus allocateBuffer(uint32_t bytes, at::AudioQueueBuffer** buffer) override
    {
        if (!buffer || bytes == 0)
            return at::kAudioQueueErr_InvalidParameter;
        auto owned = std::make_unique<Owned>();
        owned->bytes.reset(new uint8_t[bytes]());
        owned->buffer.audioData = owned->bytes.get();
        owned->buffer.audioDataBytesCapacity = bytes;
        *buffer = &owned->buffer;
        std::lock_guard hold(engine_.mutex_);
        buffers_.push_back(std::move(owned));
        return 0;
    }

    at::OSStatus enqueueBufferWithParameters(at::AudioQueueBuffer* buffer, at::AudioTimeStamp* actualStart) override
    {
        std::lock_guard hold(engine_.mutex_);
        if (!owns(buffer) || buffer->audioDataByteSize > buffer->audioDataBytesCapacity)
            return at::kAudioQueueErr_InvalidBuffer;
        uint64_t ahead = 0;
        for (const Queued& queued : queued_)
            ahead += engineFrames(*queued.buffer) - queued.framesDone;
        queued_.push_back({buffer, 0});
        if (actualStart) {
            actualStart->hostTime = engine_.hostTimeOf(engine_.played_ + ahead);
            actualStart->flags = at::kAudioTimeStampHostTimeValid;
        }
        return 0;
    }

    at::OSStatus start() override
    {
        std::lock_guard hold(engine_.mutex_);
        if (!running_)
            startFrame_ = engine_.played_;
        captured_ = 0;
        running_ = true;
        return 0;
    }

    at::OSStatus stop(bool) override
    {
        std::lock_guard hold(engine_.mutex_);
        running_ = false;
        queued_.clear();
        return 0;
    }

    // The engine mixes buffers as they are enqueued: nothing waits to be pushed out.
    at::OSStatus flush() override { return 0; }

    at::OSStatus dispose(bool immediate) override
    {
        stop(immediate);
        engine_.detach(this);
        {
            std::lock_guard hold(engine_.mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        thread_.join();
        delete this;
        return 0;
    }

    at::OSStatus setParameter(uint32_t parameter, float value) override
    {
        if (parameter != at::kAudioQueueParam_Volume)
            return at::kAudioQueueErr_InvalidParameter;
        std::lock_guard hold(engine_.mutex_);
        volume_ = std::clamp(value, 0.0f, 1.0f);
        return 0;
    }

    at::OSStatus getParameter(uint32_t parameter, float* value) override
    {
        if (parameter != at::kAudioQueueParam_Volume || !value)
            return at::kAudioQueueErr_InvalidParameter;
        std::lock_guard hold(engine_.mutex_);
        *value = volume_;
        return 0;
    }

    at::OSStatus getProperty(uint32_t property, uint32_t* value) override
    {
        if (property != at::kAudioQueueProperty_IsRunning || !value)
            return at::kAudioQueueErr_InvalidParameter;
        std::lock_guard hold(engine_.mutex_);
        *value = running_;
        return 0;
    }

    // Under the engine's mutex: frames left in the buffer that plays now (0: nothing queued).
    uint64_t headFramesLeft() const
    {
        if (!running_ || queued_.empty() || isInput())
            return 0;
        return engineFrames(*queued_.front().buffer) - queued_.front().framesDone;
    }

    // Under the engine's mutex: adds frames of the playing buffer into mix; a buffer played to
    // its end is handed to the callback thread. Answers whether one was.
    bool mixInto(int32_t* mix, uint64_t frames)
    {
        if (!running_ || isInput())
            return false;
        // Empty buffers finish at once.
        while (!queued_.empty() && headFramesLeft() == 0)
            finishHead();
        if (queued_.empty())
            return false;
        Queued& head = queued_.front();
        const uint64_t count = std::min(frames, headFramesLeft());
        if (isEngineFormat()) {
            const auto* samples = static_cast<const int16_t*>(head.buffer->audioData) + head.framesDone * 2;
            for (uint64_t i = 0; i < count * 2; ++i)
                mix[i] += volume_ == 1.0f ? samples[i] : int32_t(samples[i] * volume_);
        } else {
            const auto* bytes = static_cast<const uint8_t*>(head.buffer->audioData);
            for (uint64_t i = 0; i < count; ++i) {
                // Each engine frame holds the source frame it falls in.
                const uint64_t source = (head.framesDone + i) * rate_ / AudioEngine::kRate;
                const uint8_t* frame = bytes + source * channels_ * bytesPerSample_;
                const int32_t left = sampleAt(frame);
                const int32_t right = channels_ == 2 ? sampleAt(frame + bytesPerSample_) : left;
                mix[i * 2] += volume_ == 1.0f ? left : int32_t(float(left) * volume_);
                mix[i * 2 + 1] += volume_ == 1.0f ? right : int32_t(float(right) * volume_);
            }
        }
        head.framesDone += count;
        if (headFramesLeft() > 0)
            return false;
        finishHead();
        return true;
    }

    // Under the engine's lock (held by the caller through lock): waits until every finished
    // buffer went through the callback.
    void waitForCallbacks(std::unique_lock<std::mutex>& lock)
    {
        engine_.callbacksDone_.wait(lock, [this] { return (pending_.empty() && !inCallback_) || stopping_; });
    }

private:
    struct Owned
    {
        at::AudioQueueBuffer buffer;
        std::unique_ptr<uint8_t[]> bytes;
    };
    struct Queued
    {
        at::AudioQueueBuffer* buffer;
        uint64_t framesDone;
    };

    bool isEngineFormat() const { return rate_ == AudioEngine::kRate && channels_ == 2 && bytesPerSample_ == 2; }

    // Engine frames a buffer plays for: its source frames at 44.1 kHz, rounded up.
    uint64_t engineFrames(const at::AudioQueueBuffer& buffer) const
    {
        const uint64_t sourceFrames = buffer.audioDataByteSize / (channels_ * bytesPerSample_);
        return (sourceFrames * AudioEngine::kRate + rate_ - 1) / rate_;
    }

    // 8-bit samples are unsigned, as the movie format carries them.
    int32_t sampleAt(const uint8_t* at) const
    {
        if (bytesPerSample_ == 1)
            return (int32_t(*at) - 128) << 8;
        int16_t sample;
        std::memcpy(&sample, at, 2);
        return sample;
    }

    bool owns(const at::AudioQueueBuffer* buffer) const
    {
        for (const auto& owned : buffers_) {
            if (&owned->buffer == buffer)
                return true;
        }
        return false;
    }

    void finishHead()
    {
        pending_.push_back(queued_.front().buffer);
        queued_.pop_front();
        work_.notify_one();
    }

    void runCallbacks()
    {
        std::unique_lock lock(engine_.mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (stopping_)
                break;
            at::AudioQueueBuffer* buffer = pending_.front();
            pending_.pop_front();
            inCallback_ = true;
            lock.unlock();
            if (inputCallback_)
                inputCallback_(userData_, this, buffer, nullptr, buffer->audioDataByteSize / (channels_ * bytesPerSample_));
            else
                callback_(userData_, this, buffer);
            lock.lock();
            inCallback_ = false;
            engine_.callbacksDone_.notify_all();
        }
        pending_.clear();
        engine_.callbacksDone_.notify_all();
    }

    AudioEngine& engine_;
    uint32_t rate_;
    uint32_t channels_;
    uint32_t bytesPerSample_;
    at::AudioQueueOutputCallback callback_;
    at::AudioQueueInputCallback inputCallback_;
    void* userData_;
    uint64_t startFrame_ = 0;
    // Source frames an input queue has taken since it started.
    uint64_t captured_ = 0;
    std::vector<std::unique_ptr<Owned>> buffers_;
    std::deque<Queued> queued_;
    std::deque<at::AudioQueueBuffer*> pending_;
    std::condition_variable work_;
    bool running_ = false;
    bool stopping_ = false;
    bool inCallback_ = false;
    float volume_ = 1.0f;
    std::thread thread_;
};

} // namespace platform::host

namespace platform::at {

namespace {

bool formatTaken(const AudioStreamBasicDescription& format)
{
    const uint32_t packed = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    const bool rateTaken = format.sampleRate >= 4000.0 && format.sampleRate <= 48000.0
                        && format.sampleRate == double(uint32_t(format.sampleRate));
    if (!rateTaken || format.formatID != kAudioFormatLinearPCM || (format.formatFlags & packed) != packed
        || (format.channelsPerFrame != 1 && format.channelsPerFrame != 2)
        || (format.bitsPerChannel != 8 && format.bitsPerChannel != 16)
        || format.bytesPerFrame != format.channelsPerFrame * format.bitsPerChannel / 8)
        return false;
    return true;
}

} // namespace

OSStatus AudioQueue::newOutput(const AudioStreamBasicDescription& format, AudioQueueOutputCallback callback,
                               void* userData, AudioQueue** queue)
{
    if (!queue || !callback)
        return kAudioQueueErr_InvalidParameter;
    *queue = nullptr;
    if (!formatTaken(format))
        return kAudioFormatUnsupportedDataFormatError;
    *queue = new host::EngineAudioQueue(host::AudioEngine::current(), format, callback, nullptr, userData);
    return 0;
}

OSStatus AudioQueue::newInput(const AudioStreamBasicDescription& format, AudioQueueInputCallback callback,
                              void* userData, AudioQueue** queue)
{
    if (!queue || !callback)
        return kAudioQueueErr_InvalidParameter;
    *queue = nullptr;
    if (!formatTaken(format))
        return kAudioFormatUnsupportedDataFormatError;
    *queue = new host::EngineAudioQueue(host::AudioEngine::current(), format, nullptr, callback, userData);
    return 0;
}

} // namespace platform::at

namespace platform::host {

AudioEngine::AudioEngine(std::unique_ptr<AudioSink> sink)
    : sink_(std::move(sink)), source_(std::make_unique<ToneSource>()), origin_(Clock::current().monotonicNanoseconds()), nextStep_(origin_)
{
    scheduleStep();
    if (alarm_ == 0) {
        pacer_ = std::thread([this] {
            while (!stopping_) {
                Clock::current().sleepFor(kPacingNanoseconds);
                catchUp();
            }
        });
    }
}

AudioEngine::~AudioEngine()
{
    AudioEngine* self = this;
    installedEngine.compare_exchange_strong(self, nullptr);
    stopping_ = true;
    if (pacer_.joinable())
        pacer_.join();
    if (alarm_)
        Clock::current().cancelAlarm(alarm_);
}

std::unique_ptr<AudioEngine> AudioEngine::forConfig(const HostConfig& config, std::string& error,
                                                   std::unique_ptr<AudioSink> device)
{
    std::unique_ptr<AudioSource> source = AudioSource::forSpec(config.microphone, error);
    if (!source)
        return nullptr;
    std::unique_ptr<AudioEngine> engine;
    if (config.mode == HostConfig::Mode::windowed) {
        if (!device)
            std::fprintf(stderr, "audio: no output device here; the mix is dropped\n");
        engine = std::make_unique<AudioEngine>(std::move(device));
    } else if (config.audioSink.empty() || config.audioSink == "null") {
        engine = std::make_unique<AudioEngine>(nullptr);
    } else {
        auto sink = std::make_unique<WavFileSink>(config.audioSink);
        if (!sink->ok()) {
            error = "cannot write the audio file " + config.audioSink;
            return nullptr;
        }
        engine = std::make_unique<AudioEngine>(std::move(sink));
    }
    engine->setInputSource(std::move(source));
    return engine;
}

AudioEngine& AudioEngine::current()
{
    if (AudioEngine* engine = installedEngine.load())
        return *engine;
    static AudioEngine dropping(nullptr);
    return dropping;
}

void AudioEngine::setCurrent(AudioEngine* engine) { installedEngine.store(engine); }

void AudioEngine::setInputSource(std::unique_ptr<AudioSource> source)
{
    std::lock_guard hold(mutex_);
    source_ = source ? std::move(source) : std::make_unique<ToneSource>();
}

uint64_t AudioEngine::framesPlayed() const
{
    std::lock_guard hold(mutex_);
    return played_;
}

uint64_t AudioEngine::hostTimeOf(uint64_t frame) const
{
    return origin_ + frame * kNanosecondsPerSecond / kRate;
}

void AudioEngine::scheduleStep()
{
    // Steps fall on whole milliseconds, so an advance by whole milliseconds plays exactly its
    // share of frames before it returns.
    nextStep_ += kStepNanoseconds;
    alarm_ = Clock::current().scheduleAlarm(nextStep_, [this] {
        alarm_ = 0;
        catchUp();
        scheduleStep();
    });
}

void AudioEngine::attach(EngineAudioQueue* queue)
{
    std::lock_guard hold(mutex_);
    queues_.push_back(queue);
}

void AudioEngine::detach(EngineAudioQueue* queue)
{
    std::lock_guard playing(playing_);
    std::lock_guard hold(mutex_);
    queues_.erase(std::remove(queues_.begin(), queues_.end(), queue), queues_.end());
}

void AudioEngine::catchUp()
{
    std::lock_guard playing(playing_);
    std::unique_lock lock(mutex_);
    const uint64_t now = Clock::current().monotonicNanoseconds();
    const uint64_t due = now > origin_ ? (now - origin_) * kRate / kNanosecondsPerSecond : 0;
    int32_t mix[kChunkFrames * 2];
    int16_t out[kChunkFrames * 2];
    while (played_ < due) {
        uint64_t frames = std::min<uint64_t>(due - played_, kChunkFrames);
        // A step ends where a buffer ends, so its callback refills the queue before the next one.
        for (EngineAudioQueue* queue : queues_) {
            const uint64_t left = queue->headFramesLeft();
            if (left > 0)
                frames = std::min(frames, left);
        }
        std::fill(mix, mix + frames * 2, 0);
        std::vector<EngineAudioQueue*> finished;
        for (EngineAudioQueue* queue : queues_) {
            if (queue->mixInto(mix, frames) || (queue->isInput() && queue->captureUpTo(played_ + frames, *source_)))
                finished.push_back(queue);
        }
        for (uint64_t i = 0; i < frames * 2; ++i)
            out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
        played_ += frames;
        if (sink_) {
            lock.unlock();
            sink_->write(out, frames);
            lock.lock();
        }
        for (EngineAudioQueue* queue : finished)
            queue->waitForCallbacks(lock);
    }
}

} // namespace platform::host
