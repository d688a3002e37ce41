// A posting's round trip between two serverless RTMFP connections on loopback (each member posts
// back what it hears, through the connections' network threads and status queues) beside the
// transport's own round trip of a small message over a flow each way.
// Postings of 16 bytes or less are pushed whole on the next relay tick (50-149 ms on); longer
// ones are announced there and fetched 350 ms after the announcement, so the two sizes run apart
// and neither can come near a flow's round trip: the group's timers alone hold a round trip (two
// hops) to at least 100 ms up to 16 bytes and 800 ms beyond, and to 199 ms and 899 ms on average.
// The goal is stated against those timers: a round trip at most 1.2x their average, which leaves
// the connections' own work a fifth on top. `floor_ms` is the least the timers allow, `to_floor`
// and `to_timers` the measured round trip over that least and over their average.
// `burstDelivery` times the second of two long postings sent `gap` ms apart, from its post to its
// arrival: the fetch timer that ran for the first must not hold the second past its own 350 ms.
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "tests/net/p2p/RtmfpMember.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace net;

constexpr size_t kMessage = 64;
// The longest posting a neighbor is sent whole instead of told of.
constexpr size_t kPushedWhole = 2 * RtmfpGroupPosting::IdBytes;

std::vector<uint8_t> loopbackAddress(uint16_t port)
{
    std::vector<uint8_t> address(16, 0);
    address[0] = 16;
    address[1] = 2;
    address[2] = uint8_t(port >> 8);
    address[3] = uint8_t(port);
    address[4] = 127;
    address[7] = 1;
    return address;
}

struct Engine : RtmfpFlowListener {
    Engine()
    {
        host.open(0, 0);
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~Engine() override
    {
        if (out) {
            out->close();
            out->release();
        }
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(1);
        engine->release();
        provider->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(1 << 20, this, RtmfpRecvFlow::InOrder); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        ++messages;
        // The far end answers each message at once.
        if (echo && out)
            out->write(bytes, length);
    }
    void openTo(Engine& other)
    {
        const std::vector<uint8_t> address = loopbackAddress(other.host.localPort(RtmfpUdpHost::IPv4Interface));
        const uint8_t* addresses[] = {address.data()};
        RtmfpBuffer epd;
        other.provider->peerIdOfCertificate(other.provider->ownCertificateObject(), &epd);
        RtmfpFlowMetadata descriptor(0, 1);
        out = engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor, 1 << 20, 3, nullptr);
    }
    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine;
    RtmfpSendFlow* out = nullptr;
    bool echo = false;
    long messages = 0;
};

void flowRoundTrip(benchmark::State& state)
{
    Engine a, b;
    a.openTo(b);
    b.openTo(a);
    b.echo = true;
    for (int i = 0; i < 5000 && !(a.out->isWritable() && b.out->isWritable()); ++i) {
        a.host.runOnce(1);
        b.host.runOnce(1);
    }
    const std::vector<uint8_t> message(kMessage, 0x33);
    for (auto _ : state) {
        const long goal = a.messages + 1;
        a.out->write(message.data(), message.size());
        while (a.messages < goal) {
            a.host.runOnce(0);
            b.host.runOnce(0);
        }
    }
}
BENCHMARK(flowRoundTrip)->Unit(benchmark::kMicrosecond);

void postRoundTrip(benchmark::State& state)
{
    p2p::testing::Member a, b;
    // The far member posts back what it heard, marked as its answer in its last byte.
    b.onPosting = [&b](const std::string& heard) {
        std::string answer = heard;
        answer.back() = '!';
        b.post(answer);
    };
    b.learn(a);
    // Up to ten seconds to meet.
    for (int i = 0; i < 10000 && !(a.neighbors && b.neighbors); ++i) {
        a.connection.service();
        b.connection.service();
        usleep(1000);
    }
    if (!(a.neighbors && b.neighbors)) {
        state.SkipWithError("the members never met");
        return;
    }
    long sent = 0;
    const size_t size = size_t(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        // Each posting differs: the same bytes twice are delivered once.
        std::string text(size, '.');
        const std::string number = std::to_string(sent++);
        text.replace(0, number.size(), number);
        const size_t goal = a.postings.size() + 1;
        const auto start = std::chrono::steady_clock::now();
        a.post(text);
        while (a.postings.size() < goal) {
            a.connection.service();
            b.connection.service();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Two hops of the relay tick (50-149 ms), and for longer postings of the fetch delay too.
    const bool pushed = size <= kPushedWhole;
    const double floorMs = pushed ? 2 * 50 : 2 * (50 + 350);
    const double timersMs = pushed ? 2 * 99.5 : 2 * (99.5 + 350);
    const double roundTripMs = seconds * 1000 / double(state.iterations());
    state.counters["floor_ms"] = floorMs;
    state.counters["to_floor"] = roundTripMs / floorMs;
    state.counters["to_timers"] = roundTripMs / timersMs;
}
BENCHMARK(postRoundTrip)->Arg(16)->Arg(kMessage)->Unit(benchmark::kMicrosecond);

// Services both members until `done` holds or ten seconds pass.
bool serviceUntil(p2p::testing::Member& a, p2p::testing::Member& b, const std::function<bool()>& done)
{
    for (int i = 0; i < 10000 && !done(); ++i) {
        a.connection.service();
        b.connection.service();
        usleep(1000);
    }
    return done();
}

void burstDelivery(benchmark::State& state)
{
    p2p::testing::Member a, b;
    b.learn(a);
    if (!serviceUntil(a, b, [&] { return a.neighbors && b.neighbors; })) {
        state.SkipWithError("the members never met");
        return;
    }
    const auto gap = std::chrono::milliseconds(state.range(0));
    long sent = 0;
    for (auto _ : state) {
        const size_t goal = b.postings.size() + 2;
        const auto posting = [&sent] {
            std::string text(kMessage, '.');
            const std::string number = std::to_string(sent++);
            return text.replace(0, number.size(), number);
        };
        a.post(posting());
        const auto first = std::chrono::steady_clock::now();
        serviceUntil(a, b, [&] { return std::chrono::steady_clock::now() - first >= gap; });
        a.post(posting());
        const auto second = std::chrono::steady_clock::now();
        if (!serviceUntil(a, b, [&] { return b.postings.size() >= goal; })) {
            state.SkipWithError("a posting never arrived");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - second).count());
    }
}
BENCHMARK(burstDelivery)->Arg(200)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
