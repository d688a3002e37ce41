// Ten seconds of 1080p30 H.264 through the media player's reader: demuxed, decoded on one thread
// and converted to BGRA pictures, beside ffmpeg decoding the same file to BGRA on one thread
// (goal: at most 1.2 times its processor time); and the hand-off of the picture due to the screen
// (goal: well inside the 16.7 ms frame).
#include "platform/host/av/ByteSource.h"
#include "platform/host/av/MediaReader.h"
#include "platform/host/av/Playback.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace platform::av;

class PosixSource final : public ByteSource
{
public:
    explicit PosixSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~PosixSource() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int32_t read(uint8_t* buffer, int32_t capacity) override { return int32_t(::read(fd_, buffer, size_t(capacity))); }
    int64_t seek(int64_t position) override { return ::lseek(fd_, position, SEEK_SET); }
    int64_t size() override
    {
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        ::lseek(fd_, here, SEEK_SET);
        return end;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

FileOpener posixOpener()
{
    return [](const std::string& path) -> std::unique_ptr<ByteSource> {
        auto source = std::make_unique<PosixSource>(path);
        return source->ok() ? std::move(source) : nullptr;
    };
}

// The 10 s file, made once per run.
const std::string& movie()
{
    static const std::string path = [] {
        const std::string file = "/tmp/ravelmoor-bench-1080p30.mp4";
        const std::string command = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 "
                                    "-c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart "
                                    + file;
        if (std::system(command.c_str()) != 0)
            return std::string();
        std::atexit([] { ::unlink("/tmp/ravelmoor-bench-1080p30.mp4"); });
        return file;
    }();
    return path;
}

double childCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_Decode1080p30ToBgra(benchmark::State& state)
{
    if (movie().empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const double before = childCpuSeconds();
    const std::string reference = "ffmpeg -nostdin -loglevel error -threads 1 -i " + movie() + " -pix_fmt bgra -f null -";
    if (std::system(reference.c_str()) != 0) {
        state.SkipWithError("ffmpeg could not decode the movie");
        return;
    }
    const double ffmpegSeconds = childCpuSeconds() - before;
    double ours = 0;
    int64_t pictures = 0;
    for (auto _ : state) {
        const double start = selfCpuSeconds();
        ReadInterrupt interrupt;
        MediaReader reader("file://" + movie(), posixOpener(), interrupt);
        if (!reader.open()) {
            state.SkipWithError("the reader refused the movie");
            return;
        }
        MediaReader::PictureSink onPicture = [&](MediaReader::Picture picture) {
            benchmark::DoNotOptimize(picture.buffer->baseAddress());
            ++pictures;
        };
        while (reader.step(onPicture, [](const int16_t*, int32_t, double) {}) == MediaReader::Step::decoded) {
        }
        ours += selfCpuSeconds() - start;
    }
    state.counters["pictures"] = double(pictures) / double(state.iterations());
    state.counters["cpu_s"] = ours / double(state.iterations());
    state.counters["ffmpeg_cpu_s"] = ffmpegSeconds;
    state.counters["ratio"] = ours / double(state.iterations()) / ffmpegSeconds;
}
BENCHMARK(BM_Decode1080p30ToBgra)->Unit(benchmark::kMillisecond)->Iterations(2);

// From a decoded 1080p picture waiting in the item to the screen's reference to it.
void BM_PictureDueHandOff(benchmark::State& state)
{
    if (movie().empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    Playback playback("file://" + movie(), posixOpener(), [](Playback::Change) {});
    playback.start();
    while (!playback.pictureAt(0).buffer)
        usleep(1000);
    for (auto _ : state) {
        Playback::Due due = playback.pictureAt(0);
        benchmark::DoNotOptimize(due.buffer.get());
    }
}
BENCHMARK(BM_PictureDueHandOff)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
