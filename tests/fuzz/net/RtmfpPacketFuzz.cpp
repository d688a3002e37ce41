// Datagrams into the transport: raw bytes through session lookup and decryption, and the same
// bytes as the chunks of a packet sealed under the startup key and under a session's keys.

#include "RtmfpFuzzPair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rtmfpfuzz;
    Pair& p = pair();
    std::vector<uint8_t> bytes(data, data + size);
    p.b.engine->receivePacket(bytes.data(), bytes.size(), p.a.address.data(), 1);
    p.deliver(p.a, p.b, nullptr, 0, 0x0B, bytes.data(), bytes.size());
    if (RtmfpSession* session = p.sessionOf(p.a))
        p.deliver(p.a, p.b, session->sessionCrypto(), session->farSessionId(), size ? bytes[0] : 0x09,
                  bytes.data() + (size ? 1 : 0), size ? size - 1 : 0);
    return 0;
}
