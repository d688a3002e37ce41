// A 500 kbit/s multicast stream from one engine to eight members on loopback beside the same
// messages sent over one flow per member. Reported: processor time per member over the run and the
// share of messages delivered; the goal is at most twice the flows' processor time per member
// and at least 99% delivered. Argument 0 runs every engine in turn from one thread with a short
// sleep between turns, so the figures hold that loop's polling for as long as the run lasts;
// argument 1 gives each engine a thread of its own that waits in its host for packets and timers,
// as a member's network thread does, so the figures hold the engines' work. The multicast
// stream's second argument is its warm-up in seconds: members ask for pushes one residue class of
// one link at a time, every 1950 ms, and a member's first link (to the publisher) comes last in
// that rotation, so after 18 s nearly every fragment is still fetched, and only after about 80 s
// are they all pushed. With threads the engines' own share is reported beside the process's: the
// process figure also holds the main thread waiting out the run, alike on both sides.
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/groups/RtmfpGroupDirectory.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace net;

constexpr size_t kMembers = 8;
constexpr size_t kMessageBytes = 1000;
// 500 kbit/s in 1000-byte messages.
constexpr double kMessageInterval = kMessageBytes * 8 / 500000.0;
constexpr double kSeconds = 4;
// The first byte of a counted message; warm-up messages start otherwise.
constexpr uint8_t kCounted = 0x3d;

double now(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Node : RtmfpFlowListener, RtmfpGroupListener {
    Node()
    {
        host.open(0, 0);
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
        provider->peerIdOfCertificate(provider->ownCertificateObject(), &epd);
    }
    ~Node() override
    {
        if (mesh) {
            mesh->close();
            mesh->release();
        }
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(1);
        engine->release();
        provider->release();
    }
    std::vector<uint8_t> address() const
    {
        std::vector<uint8_t> s(16, 0);
        uint16_t port = host.localPort(RtmfpUdpHost::IPv4Interface);
        s[0] = 16;
        s[1] = RtmfpSocketAddress::FamilyIPv4;
        s[2] = static_cast<uint8_t>(port >> 8);
        s[3] = static_cast<uint8_t>(port);
        s[4] = 127, s[7] = 1;
        return s;
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(1 << 20, this, RtmfpRecvFlow::InOrder); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        if (length && bytes[0] == kCounted)
            ++messages;
    }
    void onStreamAnnounced(RtmfpGroupMesh*, void*, RtmfpMediaSubscriber* stream) override { stream->start(this, 0); }
    void onStreamMessage(RtmfpGroupMesh*, void*, RtmfpMediaStream*, const uint8_t* bytes, size_t length, uint64_t,
                         uint64_t) override
    {
        if (length && bytes[0] == kCounted)
            ++messages;
    }

    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine = nullptr;
    RtmfpGroupMesh* mesh = nullptr;
    RtmfpBuffer epd;
    std::atomic<long> messages{0};
};

using Nodes = std::vector<std::unique_ptr<Node>>;

// Each turn every engine runs; the short sleep keeps waiting out of the processor figures.
template<typename Done> bool run(Nodes& nodes, double seconds, Done done)
{
    double deadline = now(CLOCK_MONOTONIC) + seconds;
    while (!done()) {
        if (now(CLOCK_MONOTONIC) >= deadline)
            return false;
        for (auto& node : nodes)
            node->host.runOnce(0);
        usleep(200);
    }
    return true;
}

// Runs the engines as the argument says until `done` (which reads only atomics when engines have
// threads) or `seconds` pass. `turn` runs on the first engine's thread after each of its turns and
// answers how long that engine may wait for its next turn, in ms. With threads, `engineNanoseconds`
// gains the processor time the engines' threads used.
template<typename Turn, typename Done>
bool runFor(Nodes& nodes, bool threads, double seconds, Turn turn, Done done,
            std::atomic<long>* engineNanoseconds = nullptr)
{
    if (!threads)
        return run(nodes, seconds, [&] {
            turn();
            return done();
        });
    std::atomic<bool> stop{false};
    std::vector<std::thread> running;
    for (size_t i = 0; i < nodes.size(); ++i)
        running.emplace_back([&, i] {
            double start = now(CLOCK_THREAD_CPUTIME_ID);
            uint32_t wait = 20;
            while (!stop.load()) {
                nodes[i]->host.runOnce(wait);
                if (i == 0)
                    wait = turn();
            }
            if (engineNanoseconds)
                *engineNanoseconds += long((now(CLOCK_THREAD_CPUTIME_ID) - start) * 1e9);
        });
    double deadline = now(CLOCK_MONOTONIC) + seconds;
    bool met = false;
    while (!(met = done()) && now(CLOCK_MONOTONIC) < deadline)
        usleep(1000);
    stop = true;
    for (std::thread& thread : running)
        thread.join();
    return met;
}

// Writes a message every interval for `warmUp` seconds, then kSeconds more counted, then lets the
// members catch up; reports processor time per member and the delivered share of the counted part.
template<typename Write, typename Counted>
void stream(benchmark::State& state, Nodes& nodes, double warmUp, Write write, Counted counted)
{
    const bool threads = state.range(0) != 0;
    std::vector<uint8_t> message(kMessageBytes, 0x3c);
    long sent = 0;
    auto delivered = [&] {
        long all = 0;
        for (size_t i = 1; i < nodes.size(); ++i)
            all += nodes[i]->messages;
        return all;
    };
    std::atomic<long> engineNanoseconds{0};
    auto writeFor = [&](double seconds, std::atomic<long>* engine) {
        double start = now(CLOCK_MONOTONIC);
        long written = 0;
        runFor(
            nodes, threads, seconds,
            [&] {
                double elapsed = now(CLOCK_MONOTONIC) - start;
                while (double(written) * kMessageInterval <= elapsed) {
                    write(message);
                    ++written;
                }
                return uint32_t((double(written) * kMessageInterval - elapsed) * 1000) + 1;
            },
            [] { return false; }, engine);
        return written;
    };
    if (warmUp > 0)
        writeFor(warmUp, nullptr);
    message[0] = kCounted;
    counted();
    double cpuStart = now(CLOCK_PROCESS_CPUTIME_ID);
    sent = writeFor(kSeconds, &engineNanoseconds);
    runFor(
        nodes, threads, 10, [] { return uint32_t(20); }, [&] { return delivered() >= sent * long(kMembers); },
        &engineNanoseconds);
    double cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    state.SetIterationTime(cpu);
    state.counters["cpu_ms_per_member"] = cpu * 1000 / kMembers;
    if (threads)
        state.counters["engine_cpu_ms_per_member"] = double(engineNanoseconds) / 1e6 / kMembers;
    state.counters["delivered_pct"] = 100.0 * double(delivered()) / double(sent * long(kMembers));
}

Nodes makeNodes()
{
    Nodes nodes;
    for (size_t i = 0; i <= kMembers; ++i)
        nodes.push_back(std::make_unique<Node>());
    return nodes;
}

void multicastStream(benchmark::State& state)
{
    for (auto _ : state) {
        Nodes nodes = makeNodes();
        for (auto& node : nodes)
            node->mesh = joinGroup(node->engine, "bench", nullptr, node.get(), node.get());
        for (size_t i = 1; i < nodes.size(); ++i) {
            std::vector<uint8_t> where = nodes[0]->address();
            const uint8_t* addresses[] = {where.data()};
            nodes[i]->mesh->learnPeer(nodes[0]->epd.data(), nodes[0]->epd.length(), addresses, 1, 0);
        }
        run(nodes, 30, [&] {
            for (auto& node : nodes)
                if (node->mesh->neighborCount() < 1)
                    return false;
            return nodes[0]->mesh->neighborCount() == kMembers;
        });
        RtmfpMediaStream* published = nodes[0]->mesh->createStream(nullptr, 0);
        RtmfpMediaPublisher* publisher = published->asPublisher();
        // Every member hears of the stream before the measured messages.
        const uint8_t opening[] = {0};
        for (int n = 0; n < 400; ++n) {
            publisher->publish(opening, sizeof opening);
            bool started = run(nodes, 0.05, [&] {
                for (size_t i = 1; i < nodes.size(); ++i)
                    if (!nodes[i]->mesh->findStream(publisher->streamId(), 32))
                        return false;
                return true;
            });
            if (started)
                break;
        }
        // Fragments members received more than once, and those they had to fetch.
        auto figures = [&] {
            std::pair<double, double> sums;
            for (size_t i = 1; i < nodes.size(); ++i)
                if (RtmfpMediaSubscriber* played = nodes[i]->mesh->findStream(publisher->streamId(), 32)) {
                    sums.first += double(played->duplicates());
                    sums.second += double(played->counters[7]);
                }
            return sums;
        };
        std::pair<double, double> before;
        stream(
            state, nodes, double(state.range(1)),
            [&](const std::vector<uint8_t>& m) { publisher->publish(m.data(), m.size()); },
            [&] { before = figures(); });
        // Over the counted part only.
        std::pair<double, double> after = figures();
        state.counters["duplicates_per_member"] = (after.first - before.first) / kMembers;
        state.counters["fetched_per_member"] = (after.second - before.second) / kMembers;
        publisher->unpublish();
        published->release();
    }
}
BENCHMARK(multicastStream)
    ->Args({0, 18})
    ->Args({1, 18})
    ->Args({1, 90})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void flowPerMember(benchmark::State& state)
{
    for (auto _ : state) {
        Nodes nodes = makeNodes();
        std::vector<RtmfpSendFlow*> flows;
        for (size_t i = 1; i < nodes.size(); ++i) {
            std::vector<uint8_t> where = nodes[i]->address();
            const uint8_t* addresses[] = {where.data()};
            RtmfpFlowMetadata descriptor(0, 1);
            flows.push_back(nodes[0]->engine->openFlowToEndpoint(addresses, 1, 0, nodes[i]->epd.data(),
                                                                 nodes[i]->epd.length(), &descriptor, 1 << 20, 3,
                                                                 nullptr));
        }
        run(nodes, 30, [&] {
            for (RtmfpSendFlow* flow : flows)
                if (!flow || !flow->isWritable())
                    return false;
            return true;
        });
        stream(
            state, nodes, 0,
            [&](const std::vector<uint8_t>& m) {
                for (RtmfpSendFlow* flow : flows)
                    flow->write(m.data(), m.size());
            },
            [] {});
        for (RtmfpSendFlow* flow : flows) {
            if (flow) {
                flow->close();
                flow->release();
            }
        }
    }
}
BENCHMARK(flowPerMember)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
