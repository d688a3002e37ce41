// Telemetry's costs. Spans on no telemetry or an idle one against an empty loop: at most 1 ns
// each. Span records to a socat sink over loopback against socat sending the same bytes to the
// same sink: at most twice the time; the bytes written straight to a socket are the floor.
#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetrySpan.h"
#include "diagnostics/telemetry/TelemetryWriter.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/core/Clock.h"
#include "platform/host/testing/LoopbackSocat.h"
#include "player/core/ASyncManager.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRecords = 1000000;

void BM_EmptyLoop(benchmark::State& state)
{
    int32_t counter = 0;
    for (auto _ : state) {
        ++counter;
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_EmptyLoop);

void BM_SpanWithoutTelemetry(benchmark::State& state)
{
    diag::Telemetry* none = nullptr;
    benchmark::DoNotOptimize(none);
    int32_t counter = 0;
    for (auto _ : state) {
        diag::TelemetrySpan span(none, ".bench.span");
        ++counter;
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_SpanWithoutTelemetry);

void BM_SpanOnIdleTelemetry(benchmark::State& state)
{
    diag::Telemetry idle(nullptr);
    diag::Telemetry* telemetry = &idle;
    benchmark::DoNotOptimize(telemetry);
    int32_t counter = 0;
    for (auto _ : state) {
        diag::TelemetrySpan span(telemetry, ".bench.span");
        ++counter;
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_SpanOnIdleTelemetry);

// The socat sink and a heap for the socket's worker thread.
struct Sink {
    Sink() : socat({"-u", "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr,fork", "/dev/null"})
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
    }
    platform::host::testing::LoopbackSocat socat;
};

void BM_SpanRecordsToSocat(benchmark::State& state)
{
    Sink sink;
    player::ASyncManager manager;
    diag::SocketTransport transport(manager, nullptr, "127.0.0.1", sink.socat.port());
    diag::Telemetry telemetry(&transport);
    telemetry.connect(true);
    for (int i = 0; i < 2000 && !transport.isConnected(); ++i) {
        transport.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i)
            telemetry.sendSpan(".bench.span", 0, true, false);
        telemetry.flush();
        // Until the sink has every byte, like the straight send.
        while (transport.unsentBytes() > 0 && transport.isConnected())
            transport.service();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SpanRecordsToSocat)->Unit(benchmark::kMillisecond);

// What each timed record paid for its end time with the monotonic clock, and pays with ticks.
void BM_ClockRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::host::Clock::current().monotonicNanoseconds());
}
BENCHMARK(BM_ClockRead);

void BM_TickRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::host::Clock::current().ticks());
}
BENCHMARK(BM_TickRead);

struct DroppingSink final : diag::TelemetryByteSink {
    void write(const uint8_t*, uint32_t) override {}
};

// The encoder alone: one span record into the writer, the clock and the lock left out. Its name
// found by its text, as a dynamic name is, or by its address, as a constant one is.
void spanRecordEncoding(benchmark::State& state, bool constantName)
{
    diag::TelemetryCodecContext context;
    DroppingSink sink;
    diag::TelemetryWriter writer(context, sink);
    uint64_t span = 1000000;
    for (auto _ : state) {
        diag::TelemetrySpanRecord record({".bench.span", constantName}, span++ & 0xfffff, 1);
        record.writeRecord(writer);
    }
}

void BM_SpanRecordEncoding(benchmark::State& state) { spanRecordEncoding(state, false); }
BENCHMARK(BM_SpanRecordEncoding);

void BM_SpanRecordEncodingConstantName(benchmark::State& state) { spanRecordEncoding(state, true); }
BENCHMARK(BM_SpanRecordEncodingConstantName);

// The same records with nowhere to go: the clock, the lock and the encoder alone.
void BM_SpanRecordsWithoutTransport(benchmark::State& state)
{
    diag::Telemetry telemetry(nullptr);
    telemetry.connect(true);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i)
            telemetry.sendSpan(".bench.span", 0, true, false);
        telemetry.flush();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SpanRecordsWithoutTransport)->Unit(benchmark::kMillisecond);

struct CollectingSink final : diag::TelemetryByteSink {
    void write(const uint8_t* bytes, uint32_t length) override { all.insert(all.end(), bytes, bytes + length); }
    std::vector<uint8_t> all;
};

// The records' bytes as the writer makes them, once.
const std::vector<uint8_t>& recordBytes()
{
    static const std::vector<uint8_t> all = [] {
        diag::TelemetryCodecContext context;
        CollectingSink bytes;
        diag::TelemetryWriter writer(context, bytes);
        for (int i = 0; i < kRecords; ++i) {
            diag::TelemetrySpanRecord record(".bench.span", uint64_t(i % 100000), 3);
            writer.writeObject(&record);
        }
        bytes.write(writer.bufferedBytes(), writer.buffered());
        return bytes.all;
    }();
    return all;
}

void BM_SameBytesStraightToSocat(benchmark::State& state)
{
    Sink sink;
    const std::vector<uint8_t>& bytes = recordBytes();
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(sink.socat.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("no connection to the sink");
        return;
    }
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t sent = send(descriptor, bytes.data() + at, bytes.size() - at, 0);
            if (sent <= 0)
                break;
            at += size_t(sent);
        }
    }
    close(descriptor);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SameBytesStraightToSocat)->Unit(benchmark::kMillisecond);

// The same bytes sent by a socat of their own from a file, its start included.
void BM_SameBytesSentBySocat(benchmark::State& state)
{
    Sink sink;
    const std::vector<uint8_t>& bytes = recordBytes();
    char path[] = "/tmp/telemetry-bench-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        state.SkipWithError("no file for the bytes");
        return;
    }
    const bool written = write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(file);
    if (!written) {
        unlink(path);
        state.SkipWithError("no file for the bytes");
        return;
    }
    const std::string source = std::string("OPEN:") + path;
    const std::string target = "TCP:127.0.0.1:" + std::to_string(sink.socat.port());
    for (auto _ : state) {
        pid_t pid = 0;
        const char* arguments[] = {"socat", "-u", source.c_str(), target.c_str(), nullptr};
        if (posix_spawnp(&pid, "socat", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0) {
            state.SkipWithError("socat did not start");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    unlink(path);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SameBytesSentBySocat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
