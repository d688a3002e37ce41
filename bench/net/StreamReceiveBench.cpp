// Receiving a recorded stream from a loopback nginx: ffmpeg's 100 MB FLV (noise, so that it does
// not compress) played by a stream whose buffer time lets nginx send as fast as the client
// takes it, ours beside rtmpdump's download of the same stream (goal: at least 0.8 x its rate;
// rtmpdump's figure includes starting the process). Then the player thread's share of a
// 16.7 ms frame that four streams playing a 320 x 240 Sorenson file in real time cost (goal: 2 %).
#include "bench/api/ScriptBenchSession.h"

#include "net/ConnectionEngine.h"
#include "net/StreamEngine.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/RtmpConnection.h"
#include "net/rtmp/RtmpConnectionEngine.h"
#include "platform/host/testing/LoopbackNginx.h"
#include "vm/types/Toplevel.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The connection's command ids, as script's NetConnection gives them.
constexpr int32_t kConnectionClose = 1;
constexpr int32_t kConnectionCall = 2;

double seconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The connection's script side: its createStream answer names the stream's id.
class Connection final : public net::ConnectionListener {
public:
    explicit Connection(vm::Toplevel* toplevel) : toplevel_(toplevel) {}
    net::ConnectionScript connectionScript() override { return {toplevel_, 0, std::string(), 19}; }
    void status(const std::string& code, const std::string&, const std::string&) override { connected = connected || code == "NetConnection.Connect.Success"; }
    void statusInfo(vm::Atom) override { connected = true; }
    bool serverCall(const std::string&, const vm::Atom*, int32_t, vm::Atom&) override { return false; }
    bool respond(vm::Atom responder, bool, vm::Atom value) override
    {
        answers.emplace_back(responder, value);
        return true;
    }
    void sharedObjectMessage(int32_t, const uint8_t*, size_t) override {}
    void connectionClosed() override {}
    void routeTaken(const std::string&, int32_t, const std::vector<std::pair<std::string, std::string>>&) override {}
    bool connected = false;
    std::vector<std::pair<vm::Atom, vm::Atom>> answers;

private:
    vm::Toplevel* toplevel_;
};

class Stream final : public net::StreamListener {
public:
    explicit Stream(vm::Toplevel* toplevel) : toplevel_(toplevel) {}
    void status(const std::string& code, const std::string&, const std::string&) override { note(code); }
    // The server's statuses come as its info objects.
    void statusInfo(vm::Atom info) override
    {
        note(net::rtmp::textOf(toplevel_->getPublicProperty(info, toplevel_->core()->internStringLatin1("code"))));
    }
    bool streamCall(const std::string&, const vm::Atom*, int32_t, vm::Atom*) override { return false; }
    void dataEvent(const std::string&, const vm::Atom*, int32_t, double) override {}
    void streamClosed() override {}
    void note(const std::string& code) { codes.push_back(code); }
    std::vector<std::string> codes;

private:
    vm::Toplevel* toplevel_;
};

struct Server {
    Server()
    {
        platform::host::Clock::setCurrent(nullptr);
        char pattern[] = "/tmp/stream-receive-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string make = "ffmpeg -v error -y -f lavfi -i 'nullsrc=s=640x480:r=25,geq=random(1)*255:128:128' -frames:v 175 -c:v flv1 -q:v 2 " + folder +
                                 "/big.flv && ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 30 -c:v flv1 " + folder + "/clip.flv";
        made = std::system(make.c_str()) == 0;
        bytes = made ? std::filesystem::file_size(folder + "/big.flv") : 0;
        platform::host::testing::LoopbackNginx::Options options;
        options.applications = "application vod { play " + folder + "; }";
        nginx = std::make_unique<platform::host::testing::LoopbackNginx>(options);
        // A fresh nginx serves its first stream about a fifth slower than later ones, and ours runs
        // first: one untimed download leaves both clients the same warm server.
        if (made && nginx->running())
            fetch("big.flv");
    }
    // rtmpdump's download of the file to /dev/null; false when it could not start.
    bool fetch(const char* file) const
    {
        std::string words[] = {"rtmpdump", "-q", "-r", url(file), "-o", "/dev/null", "-b", "3600000"};
        char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), words[4].data(),
                        words[5].data(), words[6].data(), words[7].data(), nullptr};
        pid_t pid = -1;
        if (posix_spawnp(&pid, "rtmpdump", nullptr, nullptr, argv, environ) != 0)
            return false;
        waitpid(pid, nullptr, 0);
        return true;
    }
    std::string url(const char* name) const { return "rtmp://127.0.0.1:" + std::to_string(nginx->port()) + "/vod/" + name; }
    bench::Session session {false};
    std::string folder;
    bool made = false;
    uintmax_t bytes = 0;
    std::unique_ptr<platform::host::testing::LoopbackNginx> nginx;
};

Server* shared = nullptr;

// Made once, never deleted (the script session stays to the end); nginx and the files go at exit.
Server& server()
{
    if (!shared) {
        shared = new Server;
        std::atexit([] {
            shared->nginx.reset();
            std::filesystem::remove_all(shared->folder);
        });
    }
    platform::host::Clock::setCurrent(nullptr);
    return *shared;
}

bool usable(const Server& running, benchmark::State& state)
{
    if (running.made && running.nginx->running())
        return true;
    state.SkipWithError("ffmpeg or nginx did not start");
    return false;
}

uint32_t nowMs()
{
    return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

// Streams of one connection playing the file with the buffer time: made, answered and started.
struct Playing {
    Playing(Server& running, net::rtmp::RtmpConnectionEngine& engine, const char* file, int32_t streams, double bufferSeconds)
        : engine_(engine), connection(running.session.toplevel)
    {
        listeners.reserve(size_t(streams));
        for (int32_t i = 0; i < streams; ++i)
            listeners.emplace_back(running.session.toplevel);
        vm::VMCore* core = running.session.toplevel->core();
        peer = engine.createPeer(connection);
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(running.nginx->port()) + "/vod";
        peer->connect(&url, nullptr, 0);
        if (!serviceUntil([&] { return connection.connected; }))
            return;
        const std::string id = "connectToWQJ";
        for (int32_t i = 0; i < streams; ++i) {
            this->streams.push_back(peer->createStream(&id, listeners[size_t(i)]));
            const vm::Atom call[] = {core->internStringLatin1("createStream")->toAtom(), core->intToAtom(i + 1)};
            peer->command(kConnectionCall, call, 2);
        }
        if (!serviceUntil([&] { return connection.answers.size() == size_t(streams); }))
            return;
        for (const auto& [responder, value] : connection.answers) {
            net::StreamPeer& stream = *this->streams[size_t(core->atomToNumber(responder)) - 1];
            stream.command(201, &value, 1);
            const vm::Atom buffer = core->doubleToAtom(bufferSeconds);
            stream.command(4, &buffer, 1);
            const vm::Atom play[] = {vm::kNullObjectAtom, core->internStringLatin1("play")->toAtom(), vm::kNullObjectAtom,
                                     core->internStringLatin1(file)->toAtom()};
            stream.command(202, play, 4);
        }
        ready = true;
    }
    ~Playing()
    {
        for (std::unique_ptr<net::StreamPeer>& stream : streams)
            stream->command(0, nullptr, 0);
        streams.clear();
        peer->command(kConnectionClose, nullptr, 0);
        engine_.service();
    }
    template <typename Done>
    bool serviceUntil(Done done, double limit = 30)
    {
        const double giveUp = seconds(CLOCK_MONOTONIC) + limit;
        while (!done()) {
            if (seconds(CLOCK_MONOTONIC) > giveUp)
                return false;
            engine_.service();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    bool stopped(size_t stream) const
    {
        for (const std::string& code : listeners[stream].codes)
            if (code == "NetStream.Play.Stop")
                return true;
        return false;
    }
    uint64_t mediaBytes() const
    {
        const net::rtmp::NetConnectionIO* io = static_cast<net::rtmp::RtmpConnection*>(peer.get())->transport();
        using IO = net::rtmp::NetConnectionIO;
        return io ? io->traffic(IO::kIn, IO::kVideo).bytes + io->traffic(IO::kIn, IO::kAudio).bytes : 0;
    }

    net::rtmp::RtmpConnectionEngine& engine_;
    Connection connection;
    std::vector<Stream> listeners;
    std::unique_ptr<net::ConnectionPeer> peer;
    std::vector<std::unique_ptr<net::StreamPeer>> streams;
    bool ready = false;
};

void BM_OursReceive(benchmark::State& state)
{
    Server& running = server();
    if (!usable(running, state))
        return;
    net::rtmp::RtmpConnectionEngine engine(nowMs, "IOS 19,0,0,169");
    double wall = 0;
    uint64_t received = 0;
    for (auto _ : state) {
        const double start = seconds(CLOCK_MONOTONIC);
        // An hour of buffer: nginx sends the whole file as fast as it is taken.
        Playing playing(running, engine, "big.flv", 1, 3600);
        if (!playing.ready || !playing.serviceUntil([&] { return playing.stopped(0); }, 120)) {
            std::string heard = playing.ready ? "ready:" : "not ready:";
            for (const std::string& code : playing.listeners[0].codes)
                heard += " " + code;
            state.SkipWithError(("the stream did not play to its end: " + heard + " " + std::to_string(playing.mediaBytes())).c_str());
            return;
        }
        wall += seconds(CLOCK_MONOTONIC) - start;
        received += playing.mediaBytes();
    }
    state.counters["MB/s"] = double(received) / wall / 1e6;
    state.counters["MB"] = double(received) / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_OursReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RtmpdumpReceive(benchmark::State& state)
{
    Server& running = server();
    if (!usable(running, state))
        return;
    double wall = 0;
    for (auto _ : state) {
        const double start = seconds(CLOCK_MONOTONIC);
        if (!running.fetch("big.flv")) {
            state.SkipWithError("rtmpdump did not start");
            return;
        }
        wall += seconds(CLOCK_MONOTONIC) - start;
    }
    // The file's tags less its headers: what a client receives of it, within a fraction of a per cent.
    state.counters["MB/s"] = double(running.bytes) * double(state.iterations()) / wall / 1e6;
}
BENCHMARK(BM_RtmpdumpReceive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Four streams play the 30 s clip in real time while the player thread services them once a
// 16.7 ms frame; its CPU time in the service over 10 s of playing, per frame.
void BM_FourStreamsFrameShare(benchmark::State& state)
{
    Server& running = server();
    if (!usable(running, state))
        return;
    net::rtmp::RtmpConnectionEngine engine(nowMs, "IOS 19,0,0,169");
    double serviceCpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // A connection each: nginx gives every stream of a connection the same id.
        std::vector<std::unique_ptr<Playing>> playing;
        for (int32_t i = 0; i < 4; ++i)
            playing.push_back(std::make_unique<Playing>(running, engine, "clip.flv", 1, 1));
        // Playing, not buffering: every stream's buffer was full once.
        const auto full = [&] {
            for (const std::unique_ptr<Playing>& one : playing) {
                bool seen = false;
                for (const std::string& code : one->listeners[0].codes)
                    seen = seen || code == "NetStream.Buffer.Full";
                if (!one->ready || !seen)
                    return false;
            }
            return true;
        };
        if (!playing[0]->serviceUntil(full)) {
            state.SkipWithError("the streams did not start");
            return;
        }
        const auto timeOf = [&](const Playing& one) { return running.session.toplevel->core()->atomToNumber(one.streams[0]->command(300, nullptr, 0)); };
        std::vector<double> started;
        for (const std::unique_ptr<Playing>& one : playing)
            started.push_back(timeOf(*one));
        const double end = seconds(CLOCK_MONOTONIC) + 10;
        double next = seconds(CLOCK_MONOTONIC);
        while (next < end) {
            const double start = seconds(CLOCK_THREAD_CPUTIME_ID);
            engine.service();
            serviceCpu += seconds(CLOCK_THREAD_CPUTIME_ID) - start;
            ++frames;
            next += 1.0 / 60;
            std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, next - seconds(CLOCK_MONOTONIC))));
        }
        // Each played on in real time: about ten seconds further than at the start.
        for (size_t i = 0; i < playing.size(); ++i) {
            const double moved = timeOf(*playing[i]) - started[i];
            if (playing[i]->stopped(0) || moved < 9 || moved > 11) {
                state.SkipWithError(("a stream did not play on in real time: " + std::to_string(moved) + " s").c_str());
                return;
            }
        }
    }
    const double perFrame = serviceCpu / double(frames);
    state.counters["service ms/frame"] = perFrame * 1000;
    state.counters["% of 16.7 ms"] = perFrame * 100 / (1.0 / 60);
}
BENCHMARK(BM_FourStreamsFrameShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
