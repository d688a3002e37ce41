// One million messages through a stream's buffer (each enqueued on arrival, then taken when due
// on the stream's clock) beside the same messages through a bare std::deque of pointers. The
// messages are made once; both sides hand them back retained. Goal: the buffer within 3x the deque.
#include "media/sound/StreamMessage.h"
#include "net/stream/StreamBuffer.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace {

using media::StreamMessage;

constexpr int32_t kMessages = 1000000;
// Audio every 23 ms and video every 40, as a stream of both interleaves them.
std::vector<StreamMessage*> makeMessages()
{
    std::vector<StreamMessage*> messages;
    messages.reserve(kMessages);
    uint32_t audio = 0;
    uint32_t video = 0;
    for (int32_t i = 0; i < kMessages; ++i) {
        StreamMessage* message = StreamMessage::create(8);
        const bool isVideo = video < audio;
        message->type = isVideo ? StreamMessage::kVideo : StreamMessage::kAudio;
        message->payload()[0] = isVideo ? (i % 25 == 0 ? 0x12 : 0x22) : 0x2f;
        message->timestamp = isVideo ? (video += 40) : (audio += 23);
        messages.push_back(message);
    }
    return messages;
}

void BM_StreamBuffer(benchmark::State& state)
{
    std::vector<StreamMessage*> messages = makeMessages();
    net::stream::PlaybackState playback;
    playback.syncPending = false;
    uint32_t now = 0;
    net::stream::StreamBuffer buffer([&now] { return now; }, playback);
    buffer.setBufferTime(1000);
    for (auto _ : state) {
        buffer.reset(false, false);
        buffer.setWaitForKeyframe(false);
        for (StreamMessage* message : messages) {
            message->retain();
            buffer.enqueue(message);
            // Whatever is due a second behind the newest message is taken, earliest first.
            const uint32_t due = message->timestamp > 1000 ? message->timestamp - 1000 : 0;
            while (StreamMessage* taken = buffer.takeEarliestDue(due))
                taken->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    for (StreamMessage* message : messages)
        message->release();
}

void BM_Deque(benchmark::State& state)
{
    std::vector<StreamMessage*> messages = makeMessages();
    std::deque<StreamMessage*> queues[2];
    for (auto _ : state) {
        for (StreamMessage* message : messages) {
            message->retain();
            queues[message->type == StreamMessage::kVideo].push_back(message);
            const uint32_t due = message->timestamp > 1000 ? message->timestamp - 1000 : 0;
            for (;;) {
                auto& earlier = queues[0].empty() || (!queues[1].empty() && queues[1].front()->timestamp < queues[0].front()->timestamp) ? queues[1] : queues[0];
                if (earlier.empty() || earlier.front()->timestamp > due)
                    break;
                earlier.front()->release();
                earlier.pop_front();
            }
        }
        for (auto& queue : queues) {
            for (StreamMessage* message : queue)
                message->release();
            queue.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    for (StreamMessage* message : messages)
        message->release();
}

BENCHMARK(BM_StreamBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deque)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
