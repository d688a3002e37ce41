// Native processes against bare posix_spawn: bytes through /bin/cat and the start of /bin/true
// to its reported exit.
#include "platform/ios/process/DataInputBuffer.h"
#include "platform/ios/process/OSXProcess.h"
#include "platform/ios/process/SpawnTaskHandler.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

constexpr size_t kRoundTripBytes = size_t(64) << 20;
constexpr size_t kChunk = 65536;

class NoCallbacks final : public platform::ProcessCallbacks {
public:
    void standardOutputData() override {}
    void standardOutputClose() override {}
    void standardOutputReadError() override {}
    void standardErrorData() override {}
    void standardErrorReadError() override {}
    void standardErrorClose() override {}
    void exit(int32_t) override {}
};

struct Handler {
    Handler()
        : spawn({"/bin/cat", "/bin/true"}, platform::SpawnTaskHandler::fixedEnvironment("/tmp", "/tmp"))
    {
        platform::addTaskHandler(&spawn);
    }
    ~Handler() { platform::removeTaskHandler(&spawn); }
    platform::SpawnTaskHandler spawn;
};

void processRoundTrip(benchmark::State& state)
{
    Handler handler;
    const std::vector<char> chunk(kChunk, 'x');
    std::vector<char> received(kChunk);
    for (auto _ : state) {
        platform::DataInputBuffer output(nullptr, platform::DataInputBuffer::kPipeCapacity);
        platform::DataInputBuffer error(nullptr, platform::DataInputBuffer::kPipeCapacity);
        platform::OSXProcess process;
        process.setStandardOutputBuffer(&output);
        process.setStandardErrorBuffer(&error);
        NoCallbacks callbacks;
        if (!process.start("/bin/cat", {}, "")) {
            state.SkipWithError("cat did not start");
            return;
        }
        std::thread reader([&] { process.readLoop(callbacks); });
        std::thread writer([&] {
            for (size_t sent = 0; sent < kRoundTripBytes; sent += kChunk)
                process.standardInput().write(chunk.data(), kChunk);
            process.standardInput().close();
        });
        size_t total = 0;
        while (total < kRoundTripBytes) {
            const uint32_t count = std::min<uint32_t>(output.available(), kChunk);
            if (count == 0) {
                std::this_thread::yield();
                continue;
            }
            output.read(received.data(), count);
            total += count;
        }
        writer.join();
        reader.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRoundTripBytes));
}
BENCHMARK(processRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

pid_t spawnBare(const char* path, int input, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* arguments[] = {const_cast<char*>(path), nullptr};
    char* environment[] = {nullptr};
    pid_t child = -1;
    posix_spawn(&child, path, &actions, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void bareRoundTrip(benchmark::State& state)
{
    const std::vector<char> chunk(kChunk, 'x');
    std::vector<char> received(kChunk);
    for (auto _ : state) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipes");
            return;
        }
        const pid_t child = spawnBare("/bin/cat", in[0], out[1]);
        close(in[0]);
        close(out[1]);
        std::thread writer([&] {
            for (size_t sent = 0; sent < kRoundTripBytes;) {
                const ssize_t n = write(in[1], chunk.data(), kChunk);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
            close(in[1]);
        });
        while (read(out[0], received.data(), kChunk) > 0) {
        }
        writer.join();
        close(out[0]);
        int status;
        waitpid(child, &status, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRoundTripBytes));
}
BENCHMARK(bareRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

class ExitWaiter final : public platform::ProcessCallbacks {
public:
    void standardOutputData() override {}
    void standardOutputClose() override {}
    void standardOutputReadError() override {}
    void standardErrorData() override {}
    void standardErrorReadError() override {}
    void standardErrorClose() override {}
    void exit(int32_t) override { exited = true; }
    bool exited = false;
};

void processStartToExit(benchmark::State& state)
{
    Handler handler;
    for (auto _ : state) {
        platform::DataInputBuffer output(nullptr, platform::DataInputBuffer::kPipeCapacity);
        platform::DataInputBuffer error(nullptr, platform::DataInputBuffer::kPipeCapacity);
        platform::OSXProcess process;
        process.setStandardOutputBuffer(&output);
        process.setStandardErrorBuffer(&error);
        ExitWaiter callbacks;
        if (!process.start("/bin/true", {}, "")) {
            state.SkipWithError("true did not start");
            return;
        }
        process.readLoop(callbacks);
        benchmark::DoNotOptimize(callbacks.exited);
    }
}
BENCHMARK(processStartToExit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void bareStartToExit(benchmark::State& state)
{
    for (auto _ : state) {
        const pid_t child = spawnBare("/bin/true", -1, -1);
        int status;
        waitpid(child, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(bareStartToExit)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
