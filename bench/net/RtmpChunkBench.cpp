// The chunk stream's two directions over 4 MiB of video messages (64 KiB each), beside memcpy of
// the same payload bytes: the writer chunks into a byte buffer, the reader assembles the messages
// back from that buffer. The argument is the chunk size: 128, the protocol's start, and 4096, what
// servers usually announce. Goal: each at least a quarter of memcpy's rate. The reader also takes
// 512 KiB messages (a second argument), the size of a detailed video frame, which its messages
// must hold whole without growing step by step.
#include "media/sound/StreamMessage.h"
#include "net/rtmp/ChunkReader.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/RtmpWire.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

using media::StreamMessage;
using namespace net::rtmp;

constexpr int32_t kMessageBytes = 64 * 1024;
constexpr int64_t kPayloadBytes = int64_t(kMessageBytes) * 64;

// The same messages again on every pass: each is retained before it is handed out.
class RepeatingSource final : public ChunkSource {
public:
    explicit RepeatingSource(int32_t messageBytes = kMessageBytes)
    {
        for (int32_t i = 0; i < int32_t(kPayloadBytes / messageBytes); ++i) {
            StreamMessage* message = StreamMessage::create(messageBytes);
            std::memset(message->payload(), i, size_t(messageBytes));
            message->type = kVideoMessage;
            message->setTimestamp(uint32_t(i * 40));
            message->setStreamId(1);
            messages_.push_back(message);
        }
    }
    ~RepeatingSource() override
    {
        for (StreamMessage* message : messages_)
            message->release();
    }
    void rewind() { next_ = 0; }
    StreamMessage* nextMessage(uint32_t) override
    {
        if (next_ == messages_.size())
            return nullptr;
        StreamMessage* message = messages_[next_++];
        message->retain();
        return message;
    }

private:
    std::vector<StreamMessage*> messages_;
    size_t next_ = 0;
};

// Writes every message once into `wire`, after a handshake and a set chunk size of `chunkSize`.
void writeAll(RepeatingSource& source, int32_t chunkSize, std::vector<uint8_t>& wire)
{
    wire.clear();
    ChunkWriter writer([] { return uint32_t(0); });
    writer.setOutput([&wire](const uint8_t* bytes, size_t count) {
        wire.insert(wire.end(), bytes, bytes + count);
        return count;
    });
    writer.addChannel(&source, 10, 0);
    std::vector<uint8_t> s1(size_t(kHandshakeSize), 7);
    writer.onS1(s1.data(), 0);
    if (chunkSize != kInitialChunkSize)
        writer.queueControl(ChunkWriter::controlMessage(kSetChunkSize, uint32_t(chunkSize), 0));
    // The server's window never closes here.
    writer.onPeerBandwidth(0x7fffffff, 0);
    source.rewind();
    for (;;) {
        bool wrote = false;
        StreamMessage* sent = writer.writeNext(wrote);
        if (sent)
            sent->release();
        if (!wrote && !sent)
            break;
    }
}

void BM_ChunkWriter(benchmark::State& state)
{
    RepeatingSource source;
    std::vector<uint8_t> wire;
    wire.reserve(size_t(kPayloadBytes * 2));
    for (auto _ : state) {
        writeAll(source, int32_t(state.range(0)), wire);
        benchmark::DoNotOptimize(wire.data());
    }
    state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}
BENCHMARK(BM_ChunkWriter)->Arg(128)->Arg(4096);

void BM_ChunkReader(benchmark::State& state)
{
    RepeatingSource source(state.range(1) > 0 ? int32_t(state.range(1)) : kMessageBytes);
    std::vector<uint8_t> wire;
    writeAll(source, int32_t(state.range(0)), wire);
    // The wire opens with C0, C1 and C2, which read as a server's S0, S1 and S2.
    for (auto _ : state) {
        ChunkReader reader([] { return uint32_t(0); });
        size_t at = 0;
        reader.setInput([&](uint8_t* destination, size_t count, bool& more) {
            const size_t taken = std::min(count, wire.size() - at);
            std::memcpy(destination, wire.data() + at, taken);
            at += taken;
            more = at < wire.size();
            return taken;
        });
        int64_t received = 0;
        bool more = true;
        while (StreamMessage* message = reader.nextMessage(more)) {
            received += message->payloadSize();
            message->release();
        }
        if (received != kPayloadBytes)
            state.SkipWithError(reader.stopReason());
        benchmark::DoNotOptimize(received);
    }
    state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}
BENCHMARK(BM_ChunkReader)->Args({128, 0})->Args({4096, 0})->Args({4096, 512 * 1024});

void BM_MemcpyOfThePayload(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kPayloadBytes), 1);
    std::vector<uint8_t> to(static_cast<size_t>(kPayloadBytes));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * kPayloadBytes);
}
BENCHMARK(BM_MemcpyOfThePayload);

} // namespace

BENCHMARK_MAIN();
