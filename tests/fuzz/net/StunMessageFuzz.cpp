// Datagrams from the relay server into an allocated relay client: STUN messages of any shape are
// read within their bytes, and relayed data never claims more bytes than the datagram holds.

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpPlatform.h"
#include "net/rtmfp/RtmfpTurnClient.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct FuzzPlatform : net::RtmfpPlatform, net::RtmfpFlowListener, net::RtmfpTurnDelegate {
    uint32_t now() override { return 1000; }
    void doLater(int32_t, net::RtmfpObject*, void*) override {}
    void notifyWhenWritable(int32_t) override {}
    void writePacket(const uint8_t*, size_t, const uint8_t*, size_t, int32_t) override {}
    void onAllocated(net::RtmfpTurnClient*, void*) override {}
    void onAllocationFailed(net::RtmfpTurnClient*, void*) override {}
    void onRelayData(net::RtmfpTurnClient*, void*, const uint8_t* data, size_t length, const uint8_t* peer,
                     size_t peerLength, int32_t) override
    {
        if (length > limit || (length && !data) || !peer || (peerLength != 16 && peerLength != 28))
            std::abort();
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < length; ++i)
            sink ^= data[i];
        (void)sink;
    }
    void sendToServer(net::RtmfpTurnClient*, void*, const uint8_t* data, size_t, const uint8_t*, size_t) override
    {
        std::memcpy(lastRequest, data, 20);
    }
    size_t limit = 0;
    uint8_t lastRequest[20] = {};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzPlatform platform;
    static net::RtmfpSignatureCodec codec;
    static net::RtmfpCryptoProvider* provider = net::RtmfpCryptoProvider::create(nullptr, nullptr);
    static net::RtmfpEngine* engine = net::RtmfpEngine::create(&platform, &platform, provider, &codec);
    const uint8_t server[16] = {16, 2, 0x0d, 0x96, 127, 0, 0, 1};
    auto* client = new net::RtmfpTurnClient(engine, &platform, nullptr);
    client->start(server, 2);
    engine->serviceTimers();
    // Allocated by a minimal success answering the request just sent.
    uint8_t success[20];
    std::memcpy(success, platform.lastRequest, 20);
    success[0] = 0x01, success[1] = 0x03, success[2] = 0, success[3] = 0;
    client->handleDatagram(success, sizeof success, server, sizeof server, 1);

    std::vector<uint8_t> bytes(data, data + size);
    platform.limit = size;
    client->handleDatagram(bytes.data(), bytes.size(), server, sizeof server, 1);
    client->close();
    client->release();
    return 0;
}
