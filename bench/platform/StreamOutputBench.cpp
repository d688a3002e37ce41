// A stream player's output filling its queue buffers from decoded frames, beside a memcpy of the
// same bytes: 100 ms of 44.1 kHz stereo 16-bit PCM (17640 bytes) and 40 ms of Speex at 16 kHz
// (1280 bytes). A round hands the output one decoded frame, as the player does, and runs the
// callback of a played buffer, which copies it in; the queue plays nothing, so its own work is
// left out. "allocations" counts what a thousand rounds allocate. Goal: within 1.5 x of the copy, no
// allocation.
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "media/sound/AudioPlatform.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "platform/ios/audio/AudioQueueStreamOutput.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<uint64_t> allocations {0};

} // namespace

// Each kept out of line: inlined, the compiler takes a free for one that does not match its new.
__attribute__((noinline)) void* operator new(size_t bytes)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* at = std::malloc(bytes ? bytes : 1))
        return at;
    throw std::bad_alloc();
}

__attribute__((noinline)) void* operator new[](size_t bytes)
{
    return operator new(bytes);
}

__attribute__((noinline)) void operator delete(void* at) noexcept
{
    std::free(at);
}

__attribute__((noinline)) void operator delete[](void* at) noexcept
{
    std::free(at);
}

__attribute__((noinline)) void operator delete(void* at, size_t) noexcept
{
    std::free(at);
}

__attribute__((noinline)) void operator delete[](void* at, size_t) noexcept
{
    std::free(at);
}

namespace {

using namespace platform;

// A queue that plays nothing: enqueued buffers wait in turn until the benchmark plays one, which
// hands it to the output's callback as a played buffer is.
class HeldQueue final : public at::AudioQueue
{
public:
    HeldQueue(at::AudioQueueOutputCallback callback, void* userData) : callback_(callback), userData_(userData) {}

    at::OSStatus allocateBuffer(uint32_t bytes, at::AudioQueueBuffer** buffer) override
    {
        if (count_ == AudioQueueStreamOutput::kQueueBuffers)
            return at::kAudioQueueErr_InvalidParameter;
        at::AudioQueueBuffer& made = buffers_[count_++];
        made.audioDataBytesCapacity = bytes;
        made.audioData = new uint8_t[bytes];
        *buffer = &made;
        return 0;
    }
    at::OSStatus enqueueBufferWithParameters(at::AudioQueueBuffer* buffer, at::AudioTimeStamp*) override
    {
        waiting_[(first_ + waitingCount_++) % AudioQueueStreamOutput::kQueueBuffers] = buffer;
        return 0;
    }
    at::OSStatus start() override { return 0; }
    at::OSStatus stop(bool) override { return 0; }
    at::OSStatus flush() override { return 0; }
    at::OSStatus dispose(bool) override
    {
        for (int i = 0; i < count_; ++i)
            delete[] static_cast<uint8_t*>(buffers_[i].audioData);
        if (made == this)
            made = nullptr;
        delete this;
        return 0;
    }
    at::OSStatus setParameter(uint32_t, float) override { return 0; }
    at::OSStatus getParameter(uint32_t, float* value) override { return *value = 1, 0; }
    at::OSStatus getProperty(uint32_t, uint32_t* value) override { return *value = 1, 0; }

    void playOne()
    {
        at::AudioQueueBuffer* played = waiting_[first_];
        first_ = (first_ + 1) % AudioQueueStreamOutput::kQueueBuffers;
        --waitingCount_;
        callback_(userData_, this, played);
    }

    static at::OSStatus make(const at::AudioStreamBasicDescription&, at::AudioQueueOutputCallback callback, void* userData,
                             at::AudioQueue** queue)
    {
        *queue = made = new HeldQueue(callback, userData);
        return 0;
    }

    static inline HeldQueue* made = nullptr;

private:
    at::AudioQueueOutputCallback callback_;
    void* userData_;
    at::AudioQueueBuffer buffers_[AudioQueueStreamOutput::kQueueBuffers];
    int count_ = 0;
    at::AudioQueueBuffer* waiting_[AudioQueueStreamOutput::kQueueBuffers] = {};
    int first_ = 0;
    int waitingCount_ = 0;
};

// The device's audio with stream outputs on held queues.
class HeldAudioPlatform final : public media::AudioPlatform
{
public:
    int32_t initializeSession() override { return 0; }
    int32_t setSessionCategory(uint32_t) override { return 0; }
    int32_t applySpeakerOverride() override { return 0; }
    void addRouteListener() override {}
    void addInterruptionListener(media::AudioInterruptionListener, void*) override {}
    void removeInterruptionListener(media::AudioInterruptionListener, void*) override {}
    void setPlaybackMode(int32_t) override {}
    void setSpeakerphoneForVoice(bool) override {}
    std::unique_ptr<media::StreamAudioOutput> makeStreamOutput(media::StreamAudioPlayer& player) override
    {
        auto output = std::make_unique<AudioQueueStreamOutput>(player, &HeldQueue::make);
        made = output.get();
        return output;
    }

    AudioQueueStreamOutput* made = nullptr;
};

// A player of that format whose output plays on a held queue, with frames enough waiting that no
// fill decodes ahead; per round one frame goes in and one buffer is filled.
void fills(benchmark::State& state, uint8_t header, int32_t payloadBytes)
{
    // The queue's callback enters the runtime only while a heap exists.
    static const bool heap = [] {
        gc::platformInitEntryLock();
        gc::GCHeap::create(gc::HeapSettings());
        return true;
    }();
    benchmark::DoNotOptimize(heap);
    HeldAudioPlatform platform;
    media::AudioPlatform::install(&platform);
    {
        media::StreamAudioPlayer player;
        AudioQueueStreamOutput& output = *platform.made;
        media::StreamMessage* message = media::StreamMessage::create(1 + payloadBytes);
        std::memset(message->payload(), 0, size_t(1 + payloadBytes));
        message->payload()[0] = header;
        player.push(message, nullptr, nullptr);
        HeldQueue* queue = HeldQueue::made;
        const int32_t bytes = int32_t(output.bufferSize());
        if (!queue || bytes == 0) {
            state.SkipWithError("the output did not open its queue");
        } else {
            auto handOver = [&] {
                media::StreamAudioBuffer* frame = player.outputBuffer(bytes);
                frame->length = bytes;
                output.enqueue(frame);
            };
            for (int i = 0; i < 6; ++i)
                handOver();
            // Past what the message decoded to, the pool holds frames of the buffer's size only.
            for (int i = 0; i < 64; ++i) {
                handOver();
                queue->playOne();
            }
            const uint64_t before = allocations.load();
            for (int i = 0; i < 1000; ++i) {
                handOver();
                queue->playOne();
            }
            state.counters["allocations"] = double(allocations.load() - before);
            for (auto _ : state) {
                handOver();
                queue->playOne();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
        }
        player.stop(true);
    }
    media::AudioPlatform::install(nullptr);
}

// The same bytes copied as a fill copies them: from the seven frames that take turns into the
// queue's eight buffers in turn.
void copies(benchmark::State& state, size_t bytes)
{
    std::vector<std::vector<uint8_t>> from(7, std::vector<uint8_t>(bytes, 1));
    std::vector<std::vector<uint8_t>> to(AudioQueueStreamOutput::kQueueBuffers, std::vector<uint8_t>(bytes));
    size_t round = 0;
    for (auto _ : state) {
        std::memcpy(to[round % to.size()].data(), from[round % from.size()].data(), bytes);
        benchmark::DoNotOptimize(to[round % to.size()].data());
        benchmark::ClobberMemory();
        ++round;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// PCM 44.1 kHz stereo 16-bit, 150 ms past the player's hold: 100 ms buffers.
void BM_StreamOutputFill100msStereo(benchmark::State& state)
{
    fills(state, 0x3f, 26460);
}
BENCHMARK(BM_StreamOutputFill100msStereo);

void BM_Memcpy17640(benchmark::State& state)
{
    copies(state, 17640);
}
BENCHMARK(BM_Memcpy17640);

// Speex 16 kHz mono: 40 ms buffers.
void BM_StreamOutputFill40msSpeex(benchmark::State& state)
{
    fills(state, 0xb2, 64);
}
BENCHMARK(BM_StreamOutputFill40msSpeex);

void BM_Memcpy1280(benchmark::State& state)
{
    copies(state, 1280);
}
BENCHMARK(BM_Memcpy1280);

} // namespace
BENCHMARK_MAIN();
