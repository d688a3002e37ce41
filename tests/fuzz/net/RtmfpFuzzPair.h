// Two engines on an in-process network with a manual clock, keyed to each other once, for the
// transport's fuzz targets.
#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpPlatform.h"
#include "net/rtmfp/RtmfpRecvFlow.h"
#include "net/rtmfp/RtmfpSendFlow.h"
#include "net/rtmfp/RtmfpSession.h"
#include "net/rtmfp/RtmfpSessionCrypto.h"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace rtmfpfuzz {

using namespace net;

inline uint32_t clockNow = 100000;

struct Host : RtmfpPlatform, RtmfpFlowListener {
    explicit Host(uint8_t last) : address(16, 0)
    {
        address[0] = 16;
        address[1] = 2;
        address[3] = 80;
        address[4] = 10;
        address[7] = last;
        provider = RtmfpCryptoProvider::create(nullptr, nullptr);
        engine = RtmfpEngine::create(this, this, provider, &codec);
        engine->addInterface(1);
    }
    ~Host() override
    {
        engine->release();
        provider->release();
    }
    uint32_t now() override { return clockNow; }
    void doLater(int32_t kind, RtmfpObject* item, void*) override { deferred.push_back({kind, item}); }
    void notifyWhenWritable(int32_t) override { writable = true; }
    void writePacket(const uint8_t* bytes, size_t length, const uint8_t*, size_t, int32_t) override
    {
        outbox.emplace_back(bytes, bytes + length);
    }
    void onReceiveFlow(RtmfpRecvFlow* flow) override { flow->accept(1 << 20, this, 0); }

    std::vector<uint8_t> address;
    RtmfpCryptoProvider* provider;
    RtmfpSignatureCodec codec;
    RtmfpEngine* engine;
    std::deque<std::pair<int32_t, RtmfpObject*>> deferred;
    std::deque<std::vector<uint8_t>> outbox;
    bool writable = false;
};

// A target whose ends need more than a host's listener gives its own kinds of host.
template<typename A = Host, typename B = Host> struct PairOf {
    A a{1};
    B b{2};
    RtmfpSendFlow* flow = nullptr;

    PairOf()
    {
        RtmfpBuffer epd;
        b.provider->peerIdOfCertificate(b.provider->ownCertificateObject(), &epd);
        const uint8_t* addresses[] = {b.address.data()};
        RtmfpFlowMetadata descriptor(0, 1);
        flow = a.engine->openFlowToEndpoint(addresses, 1, 0, epd.data(), epd.length(), &descriptor, 1 << 20, 3,
                                            nullptr);
        for (int i = 0; i < 400; ++i) {
            run();
            clockNow += 5;
        }
        static const uint8_t hello[] = "hello";
        if (flow)
            flow->write(hello, 5);
        for (int i = 0; i < 100; ++i) {
            run();
            clockNow += 5;
        }
    }
    ~PairOf()
    {
        if (flow)
            flow->release();
    }
    void serve(Host& host, Host& other)
    {
        while (!host.deferred.empty()) {
            auto [kind, item] = host.deferred.front();
            host.deferred.pop_front();
            host.engine->dispatchDeferred(kind, item);
        }
        for (int i = 0; i < 64 && host.writable; ++i) {
            host.writable = false;
            if (host.engine->onInterfaceWritable(1))
                host.writable = true;
        }
        while (!host.outbox.empty()) {
            std::vector<uint8_t> packet = std::move(host.outbox.front());
            host.outbox.pop_front();
            other.engine->receivePacket(packet.data(), packet.size(), host.address.data(), 1);
        }
        host.engine->serviceTimers();
    }
    void run()
    {
        serve(a, b);
        serve(b, a);
    }
    RtmfpSession* sessionOf(Host& host)
    {
        for (RtmfpSession* session : host.engine->sessions())
            if (session->isOpen())
                return session;
        return nullptr;
    }
    bool keyed() { return sessionOf(a) && sessionOf(b); }

    // Seals header and chunks as `from`'s session would and hands the datagram to the other end.
    void deliver(Host& from, Host& to, RtmfpSessionCrypto* crypto, uint32_t farSessionId, uint8_t flags,
                 const uint8_t* chunks, size_t length)
    {
        if (length > 4000)
            length = 4000;
        std::vector<uint8_t> plain(length + 3 + 16);
        plain[0] = flags;
        plain[1] = static_cast<uint8_t>(clockNow >> 10);
        plain[2] = static_cast<uint8_t>(clockNow >> 2);
        if (length)
            std::memcpy(plain.data() + 3, chunks, length);
        std::vector<uint8_t> datagram(4 + length + 3 + 64);
        size_t sealed = 0;
        if (!from.provider->encryptPacket(crypto, plain.data(), length + 3, datagram.data() + 4, datagram.size() - 4,
                                          &sealed))
            return;
        datagram.resize(sealed + 4);
        for (int i = 0; i < 4; ++i)
            datagram[i] = static_cast<uint8_t>((farSessionId >> (8 * i)) ^ datagram[4 + i] ^
                                               (datagram.size() > static_cast<size_t>(8 + i) ? datagram[8 + i] : 0));
        to.engine->receivePacket(datagram.data(), datagram.size(), from.address.data(), 1);
        run();
    }
};

using Pair = PairOf<>;

// One keyed pair for the whole run, made again when an input closed its session.
inline Pair& pair()
{
    static std::unique_ptr<Pair> current;
    if (!current || !current->keyed())
        current = std::make_unique<Pair>();
    return *current;
}

} // namespace rtmfpfuzz
