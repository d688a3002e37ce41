// rtmfp-peer listen [--port N] [--count N] [--timeout S]
// rtmfp-peer reach <peer ID> <address> <port> <count> <size> [--timeout S] [--for S]
//
// A listener prints "peer <id>" and "port <ipv4> <ipv6>", then "message <length> <sha-256>" for each
// message. A reaching end sends <count> messages of <size> bytes, prints "sent <length> <sha-256>"
// for each, waits until the far end has acknowledged all of them and prints srtt, cwnd and bytes/s.
// With --for, it keeps the flow supplied with <size>-byte messages for that many seconds instead
// and prints the rate of the bytes acknowledged within them.
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCertificate.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "platform/host/core/Clock.h"
#include "platform/host/darwin/SocketAddress.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace net;
// Seconds on the host clock, which every time read of the runtime goes through.
double secondsNow()
{
    return double(platform::host::Clock::current().monotonicNanoseconds()) * 1e-9;
}

std::string hex(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string digestOf(const uint8_t* bytes, size_t count)
{
    uint8_t digest[32];
    sha256(bytes, count, digest);
    return hex(digest, 32);
}

struct Peer : RtmfpFlowListener {
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(64u << 20, this, RtmfpRecvFlow::InOrder); }
    void onMessage(RtmfpRecvFlow*, void*, const uint8_t* bytes, size_t length, uint64_t, uint32_t) override
    {
        std::printf("message %zu %s\n", length, digestOf(bytes, length).c_str());
        std::fflush(stdout);
        ++received;
    }
    long received = 0;
};

int usage()
{
    std::fprintf(stderr, "usage: rtmfp-peer listen [--port N] [--count N] [--timeout S]\n"
                         "       rtmfp-peer reach <peer ID> <address> <port> <count> <size> [--timeout S] [--for S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string mode = argv[1];
    long timeout = 60;
    long port = 0;
    long count = -1;
    long duration = 0;
    std::vector<const char*> positional;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--timeout" || arg == "--port" || arg == "--count" || arg == "--for") && i + 1 < argc) {
            long value = std::strtol(argv[++i], nullptr, 10);
            (arg == "--timeout" ? timeout : arg == "--port" ? port : arg == "--count" ? count : duration) = value;
        } else {
            positional.push_back(argv[i]);
        }
    }
    Peer peer;
    RtmfpUdpHost host;
    if (!host.open(static_cast<uint16_t>(port), static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "rtmfp-peer: no socket opens\n");
        return 1;
    }
    RtmfpSignatureCodec codec;
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpEngine* engine = provider ? RtmfpEngine::create(&host, &peer, provider, &codec) : nullptr;
    if (!engine) {
        std::fprintf(stderr, "rtmfp-peer: the engine cannot start\n");
        return 1;
    }
    host.attach(engine);
    const double deadline = secondsNow() + double(timeout);
    int status = 0;
    if (mode == "listen") {
        std::printf("peer %s\nport %u %u\n", provider->ownPeerIdHex(), host.localPort(RtmfpUdpHost::IPv4Interface),
                    host.localPort(RtmfpUdpHost::IPv6Interface));
        std::fflush(stdout);
        while (secondsNow() < deadline && (count < 0 || peer.received < count))
            host.runOnce(50);
        // Lets the last acknowledgements leave.
        for (const double linger = secondsNow() + 0.5; secondsNow() < linger;)
            host.runOnce(10);
        status = count < 0 || peer.received >= count ? 0 : 1;
    } else if (mode == "reach" && positional.size() == 5) {
        uint8_t address[28];
        long messages = std::strtol(positional[3], nullptr, 10);
        size_t size = std::strtoul(positional[4], nullptr, 10);
        RtmfpEndpointDiscriminator epd;
        RtmfpBuffer epdBytes;
        if (!platform::darwin::fromNumericHost(positional[1], static_cast<uint16_t>(std::strtol(positional[2], nullptr, 10)), address) ||
            !epd.setPeerIdHex(positional[0]) || !epd.write(&epdBytes))
            return usage();
        const uint8_t* addresses[] = {address};
        RtmfpFlowMetadata descriptor(0, 1);
        RtmfpSendFlow* flow = engine->openFlowToEndpoint(addresses, 1, 0, epdBytes.data(), epdBytes.length(),
                                                         &descriptor, 64u << 20, 3, nullptr);
        while (flow && secondsNow() < deadline && flow->isOpen() && !flow->isWritable())
            host.runOnce(50);
        if (!flow || !flow->isWritable()) {
            std::fprintf(stderr, "rtmfp-peer: no session with %s\n", positional[0]);
            status = 1;
        } else if (duration > 0) {
            // A backlog of a few messages keeps the window, not the supply, the limit.
            const uint64_t backlog = 4 * uint64_t(size) + (256u << 10);
            const double end = secondsNow() + double(duration);
            std::vector<uint8_t> message(size, 0x5A);
            uint64_t written = 0;
            while (secondsNow() < end && flow->isOpen()) {
                while (flow->queuedBytes() < backlog && flow->write(message.data(), size))
                    written += size;
                host.runOnce(5);
            }
            RtmfpSession* session = flow->session();
            status = flow->isOpen() ? 0 : 1;
            std::printf("srtt %u cwnd %llu rate %.0f\n", flow->smoothedRtt(),
                        static_cast<unsigned long long>(session ? session->congestionWindow() : 0),
                        double(written - flow->queuedBytes()) / double(duration));
        } else {
            const double start = secondsNow();
            std::vector<uint8_t> message(size);
            for (long m = 0; m < messages; ++m) {
                for (size_t i = 0; i < size; ++i)
                    message[i] = static_cast<uint8_t>((i * 131 + static_cast<size_t>(m) * 7 + size) & 0xFF);
                flow->write(message.data(), size);
                std::printf("sent %zu %s\n", size, digestOf(message.data(), size).c_str());
            }
            while (secondsNow() < deadline && flow->queuedBytes() > 0 && flow->isOpen())
                host.runOnce(50);
            const double seconds = secondsNow() - start;
            status = flow->queuedBytes() == 0 ? 0 : 1;
            RtmfpSession* session = flow->session();
            std::printf("srtt %u cwnd %llu rate %.0f\n", flow->smoothedRtt(),
                        static_cast<unsigned long long>(session ? session->congestionWindow() : 0),
                        seconds > 0 ? double(messages) * double(size) / seconds : 0.0);
        }
        if (flow) {
            flow->close();
            flow->release();
        }
    } else {
        return usage();
    }
    std::fflush(stdout);
    engine->shutdown();
    for (int i = 0; i < 100 && !host.shutdownComplete(); ++i)
        host.runOnce(10);
    engine->release();
    provider->release();
    return status;
}
