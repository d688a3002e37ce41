// The player's URL loads against the plain ways of moving the same bytes: a 20 MB app:/ file
// through the provider to onComplete beside read() in 64 KiB pieces (goal: at most 1.5 times),
// a 5 KB GET on loopback beside curl's own time for it (goal: at most one 16.7 ms frame more), and
// a 50 MB file upload beside `curl -F` posting it to the same server (goal: at most 1.3 times, the
// process's peak memory at most 1 MB higher for it).
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "platform/ios/net/HttpFileUpload.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::ns::RunLoop;

constexpr size_t kFileBytes = 20u << 20;
constexpr size_t kUploadBytes = 50u << 20;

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
        write("/big.bin", kFileBytes);
        write("/upload.bin", kUploadBytes);
    }
    // Written a megabyte at a time, so making it leaves no mark on the process's peak memory.
    void write(const char* name, size_t size) const
    {
        std::vector<char> bytes(1u << 20, 'x');
        std::ofstream out(path + name, std::ios::binary);
        for (size_t done = 0; done < size; done += bytes.size())
            out.write(bytes.data(), std::streamsize(bytes.size()));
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

// Runs curl with these arguments for each iteration, timing each by curl's own measure, without its start-up.
void timeCurl(benchmark::State& state, const std::string& arguments)
{
    const std::string command = "curl -s -o /dev/null -w '%{time_total}' " + arguments;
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

void BM_Curl5KGet(benchmark::State& state)
{
    std::string quoted = server().url("/size?n=5120");
    quoted.insert(quoted.begin(), '\'');
    quoted.push_back('\'');
    timeCurl(state, quoted);
}
BENCHMARK(BM_Curl5KGet)->UseManualTime()->Unit(benchmark::kMillisecond);

// The process's peak resident memory, KiB, since the last `resetPeak`.
long peakResidentKiB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long peak = 0;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            peak = std::strtol(line + 6, nullptr, 10);
    if (status)
        std::fclose(status);
    return peak;
}

// The peak starts again from what is resident now.
void resetPeak()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

class UploadEnd final : public platform::HttpFileUpload::Listener
{
public:
    void opened() override {}
    void progressed(uint64_t, uint64_t) override {}
    void completed(int32_t status, const std::string&) override { ended = true, succeeded = status == 200; }
    void failed(int32_t, const std::string&) override { ended = true; }

    bool ended = false;
    bool succeeded = false;
};

// The server reads the whole body before it answers 200.
void BM_Upload50MB(benchmark::State& state)
{
    const std::string url = server().url("/status?code=200");
    resetPeak();
    const long peakBefore = peakResidentKiB();
    for (auto _ : state) {
        UploadEnd end;
        platform::HttpFileUpload upload(end);
        platform::HttpFileUpload::Request request;
        request.url = url;
        request.path = appFolder().path + "/upload.bin";
        request.fileName = "upload.bin";
        upload.start(request);
        // The transfer runs on the network thread; the main thread looks in every millisecond.
        const bool ended = platform::host::testing::runMainLoopUntil([&] {
            upload.poll();
            return end.ended;
        });
        if (!ended || !end.succeeded)
            state.SkipWithError("the upload did not complete");
    }
    state.counters["peak_growth_kib"] = double(peakResidentKiB() - peakBefore);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_Upload50MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CurlUpload50MB(benchmark::State& state)
{
    timeCurl(state, "-H 'Expect:' -F 'Filedata=@" + appFolder().path + "/upload.bin' '" + server().url("/status?code=200") + "'");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
BENCHMARK(BM_CurlUpload50MB)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
