// 1 MiB messages between two engines over loopback beside raw sendto/recvfrom of the same
// 1200-byte datagrams; the goal is at least half the raw rate.
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

using namespace net;

constexpr size_t kMessage = 1 << 20;
constexpr size_t kDatagram = 1200;

void rawUdp(benchmark::State& state)
{
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    int size = 4 << 20;
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<uint8_t> datagram(kDatagram, 0x5a);
    std::vector<uint8_t> in(2048);
    for (auto _ : state) {
        size_t received = 0;
        for (size_t sent = 0; sent < kMessage; sent += kDatagram) {
            sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ssize_t n;
            while ((n = recv(receiver, in.data(), in.size(), 0)) > 0)
                received += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
    close(sender);
    close(receiver);
}
BENCHMARK(rawUdp)->Unit(benchmark::kMillisecond);

struct Peer : RtmfpFlowListener {
    Peer()
    {
        host.open(0, 0);
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(&host, this, provider, &codec);
        host.attach(engine);
    }
    ~Peer() override
    {
        engine->shutdown();
        for (int i = 0; i < 50 && !host.shutdownComplete(); ++i)
            host.runOnce(1);
        engine->release();
        provider->release();
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(16 << 20, this, RtmfpRecvFlow::InOrder); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t*, size_t, uint64_t, uint32_t) override { ++messages; }
    RtmfpUdpHost host;
    RtmfpCryptoProvider* provider;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine;
    long messages = 0;
};

void rtmfpMessages(benchmark::State& state)
{
    Peer a, b;
    std::vector<uint8_t> address(16, 0);
    address[0] = 16;
    address[1] = 2;
    uint16_t port = b.host.localPort(RtmfpUdpHost::IPv4Interface);
    address[2] = static_cast<uint8_t>(port >> 8);
    address[3] = static_cast<uint8_t>(port);
    address[4] = 127;
    address[7] = 1;
    const uint8_t* addresses[] = {address.data()};
    RtmfpBuffer epd;
    b.provider->peerIdOfCertificate(b.provider->ownCertificateObject(), &epd);
    RtmfpFlowMetadata descriptor(0, 1);
    RtmfpSendFlow* flow = a.engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor,
                                                       16 << 20, 3, nullptr);
    for (int i = 0; i < 5000 && flow && !flow->isWritable(); ++i) {
        a.host.runOnce(1);
        b.host.runOnce(1);
    }
    std::vector<uint8_t> message(kMessage, 0x33);
    for (auto _ : state) {
        long goal = b.messages + 1;
        flow->write(message.data(), message.size());
        while (b.messages < goal) {
            a.host.runOnce(0);
            b.host.runOnce(0);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessage));
    if (flow) {
        flow->close();
        flow->release();
    }
}
BENCHMARK(rtmfpMessages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
