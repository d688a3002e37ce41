// One-hour FLV and MP4 files (ffmpeg's encoding of 64 x 48 at 10 fps with 11,025 Hz audio, the
// MP4 a ten-second clip looped with stream copy) read whole by a progressive stream's source, every
// message handed to a stream that drops it, beside `ffmpeg -i x -c copy -f null -` on the same
// files (goal: at least its rate of packets). Then a seek in the indexed FLV, from the command to
// its "NetStream.Seek.Notify" (goal: at most 1 ms).
#include "media/sound/StreamMessage.h"
#include "net/stream/sources/ProgressiveStreamSource.h"
#include "tests/net/stream/sources/DroppingStream.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Takes every message and counts it; remembers the last status it heard.
class CountingStream final : public net::sourcetest::DroppingStream {
public:
    bool sourceStatus(const char* code, const char*, const std::string&) override
    {
        last = code;
        return true;
    }
    void queueMedia(media::StreamMessage* message) override { take(message); }
    void queueData(media::StreamMessage* message) override { take(message); }

    void take(media::StreamMessage* message)
    {
        ++messages;
        message->release();
    }

    std::string last;
    int64_t messages = 0;
};

struct Files {
    std::string folder, flv, mp4;
};

const Files& files()
{
    static const Files made = [] {
        char pattern[] = "/tmp/progressive-read-bench-XXXXXX";
        Files f;
        f.folder = mkdtemp(pattern);
        f.flv = f.folder + "/hour.flv";
        f.mp4 = f.folder + "/hour.mp4";
        const std::string sources = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=11025 -g 10 ";
        // The FLV demuxer cannot loop its input: the hour is encoded whole.
        const std::string commands[] = {
            sources + "-t 3600 -c:v flv1 -c:a libmp3lame " + f.flv,
            sources + "-t 10 -c:v libx264 -c:a aac " + f.folder + "/clip.mp4",
            "ffmpeg -v error -y -stream_loop 359 -i " + f.folder + "/clip.mp4 -c copy -movflags faststart " + f.mp4,
        };
        for (const std::string& command : commands)
            if (std::system(command.c_str()) != 0)
                std::abort();
        static const std::string folder = f.folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return f;
    }();
    return made;
}

// Ticks as the network tick would, as often as it can, until the status or a minute has passed.
bool tickUntil(net::ProgressiveStreamSource& source, CountingStream& stream, const char* status)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (stream.last != status) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        source.tick();
        std::this_thread::yield();
    }
    return true;
}

void readWhole(benchmark::State& state, const std::string& path)
{
    int64_t messages = 0;
    for (auto _ : state) {
        CountingStream stream;
        net::ProgressiveStreamSource source(stream, 11, std::string());
        source.open(path);
        if (!tickUntil(source, stream, "NetStream.Play.Stop")) {
            state.SkipWithError("the file did not play to its end");
            return;
        }
        messages += stream.messages;
    }
    state.counters["packets/s"] = benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
}

void copyWithFfmpeg(benchmark::State& state, const std::string& path)
{
    // ffmpeg's count of the packets it copies.
    const std::string count = "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + path;
    int64_t packets = 0;
    if (FILE* pipe = ::popen(count.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe))
            packets += std::atoll(line);
        ::pclose(pipe);
    }
    const std::string command = "ffmpeg -v error -i " + path + " -c copy -f null -";
    int64_t copied = 0;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        copied += packets;
    }
    state.counters["packets/s"] = benchmark::Counter(double(copied), benchmark::Counter::kIsRate);
}

void BM_SourceReadsHourOfFlv(benchmark::State& state) { readWhole(state, files().flv); }
void BM_FfmpegCopiesHourOfFlv(benchmark::State& state) { copyWithFfmpeg(state, files().flv); }
void BM_SourceReadsHourOfMp4(benchmark::State& state) { readWhole(state, files().mp4); }
void BM_FfmpegCopiesHourOfMp4(benchmark::State& state) { copyWithFfmpeg(state, files().mp4); }
BENCHMARK(BM_SourceReadsHourOfFlv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopiesHourOfFlv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SourceReadsHourOfMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegCopiesHourOfMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Seeks all over the hour once the whole FLV is indexed; each lands on a keyframe.
void BM_SeekInIndexedHourOfFlv(benchmark::State& state)
{
    CountingStream stream;
    net::ProgressiveStreamSource source(stream, 11, std::string());
    source.open(files().flv);
    if (!tickUntil(source, stream, "NetStream.Play.Stop")) {
        state.SkipWithError("the file did not play to its end");
        return;
    }
    int32_t target = 0;
    for (auto _ : state) {
        target = (target + 1'234'567) % 3'590'000;
        stream.last.clear();
        source.clearMessages();
        source.seek(target);
        if (!tickUntil(source, stream, "NetStream.Seek.Notify")) {
            state.SkipWithError("the seek was not told");
            return;
        }
    }
}
BENCHMARK(BM_SeekInIndexedHourOfFlv)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
