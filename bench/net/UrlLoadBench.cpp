// The player's URL loads against the plain ways of moving the same bytes: a 20 MB app:/ file
// through the provider to onComplete beside read() in 64 KiB pieces (goal: at most 1.5 times),
// and a 5 KB GET on loopback beside curl's own time for it (goal: at most one 16.7 ms frame more).
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ns::RunLoop;

constexpr size_t kFileBytes = 20u << 20;

// Counts the bytes of one load and notes its end.
class Counting final : public net::URLStreamProvider::Callback
{
public:
    void release() override {}
    void startTransfer() override {}
    void reportHeaderRefusal(const char*) override {}
    bool onOpen() override { return true; }
    void onResponseHeaders(const net::HttpHeaders*, int32_t) override {}
    void setBytesTotal(int64_t) override {}
    bool checkUrl(const char*) override { return true; }
    void onData(const uint8_t*, int32_t length) override { bytes += size_t(length); }
    void onComplete() override { ended = succeeded = true; }
    void onFail() override { ended = true; }
    void detach() override {}

    size_t bytes = 0;
    bool ended = false;
    bool succeeded = false;
};

// A folder with the 20 MB file, removed at exit.
struct AppFolder
{
    AppFolder()
    {
        char pattern[] = "/tmp/ravelmoor-urlbench-XXXXXX";
        path = ::mkdtemp(pattern);
        std::vector<char> bytes(kFileBytes, 'x');
        std::ofstream(path + "/big.bin", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~AppFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

AppFolder& appFolder()
{
    static AppFolder folder;
    return folder;
}

// One load to its end, the run loop turned as fast as it has work.
bool loadToEnd(const std::string& url, Counting& client, const std::string& folder = std::string())
{
    platform::CocoaURLStreamProvider provider(&client, 10);
    if (!folder.empty())
        provider.appUrlToFileUrl = [folder](const std::string& app) { return std::optional<std::string>("file://" + folder + app.substr(4)); };
    net::URLStreamRequest request;
    request.url = url;
    request.method = "GET";
    provider.setRequest(request);
    provider.start();
    while (!client.ended)
        RunLoop::main().runMode(RunLoop::kDefaultMode, 0.05, true);
    return client.succeeded;
}

void BM_AppFileToComplete(benchmark::State& state)
{
    const std::string folder = appFolder().path;
    for (auto _ : state) {
        Counting client;
        if (!loadToEnd("app:/big.bin", client, folder) || client.bytes != kFileBytes)
            state.SkipWithError("the load did not end whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_AppFileToComplete)->Unit(benchmark::kMillisecond);

void BM_Read64KiB(benchmark::State& state)
{
    const std::string path = appFolder().path + "/big.bin";
    std::vector<uint8_t> chunk(65536);
    for (auto _ : state) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t total = 0;
        for (ssize_t got; (got = ::read(file, chunk.data(), chunk.size())) > 0;)
            total += size_t(got);
        ::close(file);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}
BENCHMARK(BM_Read64KiB)->Unit(benchmark::kMillisecond);

platform::host::testing::LoopbackHttpServer& server()
{
    static platform::host::testing::LoopbackHttpServer running;
    return running;
}

void BM_Loopback5KGet(benchmark::State& state)
{
    const std::string url = server().url("/size?n=5120");
    for (auto _ : state) {
        Counting client;
        if (!loadToEnd(url, client) || client.bytes != 5120)
            state.SkipWithError("the GET did not end whole");
    }
}
BENCHMARK(BM_Loopback5KGet)->Unit(benchmark::kMillisecond);

// curl's own measure of the same GET, without its start-up.
void BM_Curl5KGet(benchmark::State& state)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' '" + server().url("/size?n=5120") + "'";
    for (auto _ : state) {
        std::FILE* pipe = ::popen(command.c_str(), "r");
        char text[64] = {};
        const size_t read = pipe ? std::fread(text, 1, sizeof text - 1, pipe) : 0;
        if (!pipe || ::pclose(pipe) != 0 || read == 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(std::strtod(text, nullptr));
    }
}
BENCHMARK(BM_Curl5KGet)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
