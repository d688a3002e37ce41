// The platform layer's hot paths against the bare system calls they stand on.
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"
#include "platform/ios/base/PlatformClock.h"
#include "platform/ios/base/PlatformFile.h"
#include "platform/ios/base/PlatformFileHandle.h"
#include "player/PlatformCriticalSection.h"
#include "player/ScopedLock.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <queue>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

void tickMs(benchmark::State& state)
{
    platform::initTickClock();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::getTickMs());
}
BENCHMARK(tickMs);

void clockGettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(clockGettime);

void scopedLock(benchmark::State& state)
{
    player::PlatformCriticalSection section;
    int64_t counter = 0;
    for (auto _ : state) {
        player::ScopedLock hold(section);
        benchmark::DoNotOptimize(++counter);
    }
}
BENCHMARK(scopedLock);

void bareMutex(benchmark::State& state)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    int64_t counter = 0;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        benchmark::DoNotOptimize(++counter);
        pthread_mutex_unlock(&mutex);
    }
}
BENCHMARK(bareMutex);

constexpr int kSources = 10000;

// 10,000 timers due at once and 10,000 performs, drained by one run of the loop.
void runLoopTimersAndPerforms(benchmark::State& state)
{
    platform::ns::RunLoop& loop = platform::ns::RunLoop::current();
    int64_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSources; ++i) {
            auto timer = platform::ns::Timer::create(0, false, [&](platform::ns::Timer&) { ++fired; });
            loop.addTimer(timer, platform::ns::RunLoop::kDefaultMode);
            loop.perform([&] { ++fired; });
        }
        while (loop.runMode(platform::ns::RunLoop::kDefaultMode, 0) != platform::ns::RunLoop::RunResult::finished) {
        }
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * 2 * kSources);
}
BENCHMARK(runLoopTimersAndPerforms)->Unit(benchmark::kMillisecond);

void priorityQueueOfFunctions(benchmark::State& state)
{
    using Entry = std::pair<std::pair<uint64_t, uint64_t>, std::function<void()>>;
    auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    int64_t fired = 0;
    for (auto _ : state) {
        std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
        uint64_t order = 0;
        for (int i = 0; i < kSources; ++i) {
            queue.push(Entry({0, order++}, [&] { ++fired; }));
            queue.push(Entry({0, order++}, [&] { ++fired; }));
        }
        while (!queue.empty()) {
            queue.top().second();
            queue.pop();
        }
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * 2 * kSources);
}
BENCHMARK(priorityQueueOfFunctions)->Unit(benchmark::kMillisecond);

constexpr uint32_t kChunk = 64 * 1024;
constexpr int kChunks = 64;

std::string benchFile()
{
    char pattern[] = "/tmp/ravelmoor-bench-XXXXXX";
    int fd = mkstemp(pattern);
    close(fd);
    return pattern;
}

void platformFileChunks(benchmark::State& state)
{
    std::string path = benchFile();
    std::vector<char> chunk(kChunk, 'x');
    platform::PlatformFile files;
    for (auto _ : state) {
        auto handle = files.open(platform::PlatformFile::Path(path), platform::PlatformFile::kRead
                                     | platform::PlatformFile::kWrite | platform::PlatformFile::kTruncate);
        for (int i = 0; i < kChunks; ++i)
            handle->write(chunk.data(), kChunk);
        int64_t position = 0;
        handle->seek(0, 1, &position);
        uint32_t done = 0;
        for (int i = 0; i < kChunks; ++i)
            handle->read(chunk.data(), kChunk, &done);
    }
    unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * 2 * int64_t(kChunk) * kChunks);
}
BENCHMARK(platformFileChunks)->Unit(benchmark::kMillisecond);

void readWriteChunks(benchmark::State& state)
{
    std::string path = benchFile();
    std::vector<char> chunk(kChunk, 'x');
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDWR | O_TRUNC);
        for (int i = 0; i < kChunks; ++i)
            benchmark::DoNotOptimize(write(fd, chunk.data(), kChunk));
        lseek(fd, 0, SEEK_SET);
        for (int i = 0; i < kChunks; ++i)
            benchmark::DoNotOptimize(read(fd, chunk.data(), kChunk));
        close(fd);
    }
    unlink(path.c_str());
    state.SetBytesProcessed(state.iterations() * 2 * int64_t(kChunk) * kChunks);
}
BENCHMARK(readWriteChunks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
