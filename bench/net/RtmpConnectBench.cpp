// One RTMP exchange with a loopback nginx: TCP connect, handshake, the connect command and the
// server's answer, ours beside rtmpdump's. Both ask for an application nginx does not serve, so
// rtmpdump ends right after the answer; its figure includes starting the process. Goal: ours at
// most 1.5 times rtmpdump's.
#include "bench/api/ScriptBenchSession.h"

#include "net/ConnectionEngine.h"
#include "net/rtmp/RtmpConnectionEngine.h"
#include "platform/host/testing/LoopbackNginx.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace {

// The script side of the connection: it only notes that an answer came.
class Answered final : public net::ConnectionListener {
public:
    explicit Answered(vm::Toplevel* toplevel) : toplevel_(toplevel) {}
    net::ConnectionScript connectionScript() override { return {toplevel_, 0, std::string(), 19}; }
    void status(const std::string&, const std::string&, const std::string&) override { done = true; }
    void statusInfo(vm::Atom) override { done = true; }
    bool serverCall(const std::string&, const vm::Atom*, int32_t, vm::Atom&) override { return false; }
    bool respond(vm::Atom, bool, vm::Atom) override { return false; }
    void sharedObjectMessage(int32_t, const uint8_t*, size_t) override {}
    void connectionClosed() override { done = true; }
    void routeTaken(const std::string&, int32_t, const std::vector<std::pair<std::string, std::string>>&) override {}
    bool done = false;

private:
    vm::Toplevel* toplevel_;
};

struct Server {
    Server()
    {
        // Connections and nginx run in real time.
        platform::host::Clock::setCurrent(nullptr);
    }
    bench::Session session {false};
    std::optional<platform::host::testing::LoopbackNginx> nginx {std::in_place};
    std::string url() const { return "rtmp://127.0.0.1:" + std::to_string(nginx->port()) + "/nosuch/x"; }
};

// Made once, never deleted (the script session stays to the end); nginx and its folder go at exit.
Server& server()
{
    static Server* shared = [] {
        Server* made = new Server;
        std::atexit([] { server().nginx.reset(); });
        return made;
    }();
    platform::host::Clock::setCurrent(nullptr);
    return *shared;
}

void BM_ConnectExchange(benchmark::State& state)
{
    Server& running = server();
    if (!running.nginx->running()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    net::rtmp::RtmpConnectionEngine engine([] { return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); },
                                           "IOS 19,0,0,169");
    const std::string url = running.url();
    for (auto _ : state) {
        Answered side(running.session.toplevel);
        std::unique_ptr<net::ConnectionPeer> peer = engine.createPeer(side);
        peer->connect(&url, nullptr, 0);
        // A server that neither answers nor closes would hold the run for ever.
        const uint64_t giveUp = platform::host::Clock::current().monotonicNanoseconds() + 10'000'000'000;
        while (!side.done && platform::host::Clock::current().monotonicNanoseconds() < giveUp) {
            engine.service();
            std::this_thread::yield();
        }
        if (!side.done) {
            state.SkipWithError("nginx neither answered nor closed within 10 s");
            break;
        }
    }
}
BENCHMARK(BM_ConnectExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RtmpdumpExchange(benchmark::State& state)
{
    Server& running = server();
    if (!running.nginx->running()) {
        state.SkipWithError("nginx did not start");
        return;
    }
    std::string url = running.url();
    for (auto _ : state) {
        std::string words[] = {"rtmpdump", "-q", "-r", url, "-o", "/dev/null", "-m", "2"};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(), words[5].data(),
                        words[6].data(), words[7].data(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "rtmpdump", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("rtmpdump did not start");
            return;
        }
        waitpid(pid, nullptr, 0);
    }
}
BENCHMARK(BM_RtmpdumpExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
