// Flow input: metadata bytes through the signature codec, and user data, acknowledgement,
// probe and exception chunks inside a keyed session in both directions.

#include "RtmfpFuzzPair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rtmfpfuzz;
    std::vector<uint8_t> bytes(data, data + size);
    RtmfpSignatureCodec codec;
    RtmfpFlowMetadata* metadata = nullptr;
    if (codec.decodeMetadata(bytes.data(), bytes.size(), &metadata)) {
        uint8_t* encoded = nullptr;
        size_t length = 0;
        if (codec.encodeMetadata(metadata, &encoded, &length))
            free(encoded);
        codec.releaseMetadata(metadata);
    }
    if (size < 1)
        return 0;
    static const uint8_t kinds[] = {0x10, 0x11, 0x18, 0x50, 0x51, 0x5e, 0x01, 0x41};
    uint8_t kind = kinds[data[0] % sizeof kinds];
    size_t length = std::min<size_t>(size - 1, 1100);
    std::vector<uint8_t> chunk(3 + length);
    chunk[0] = kind;
    chunk[1] = static_cast<uint8_t>(length >> 8);
    chunk[2] = static_cast<uint8_t>(length);
    if (length)
        std::memcpy(chunk.data() + 3, data + 1, length);
    Pair& p = pair();
    if (RtmfpSession* session = p.sessionOf(p.a))
        p.deliver(p.a, p.b, session->sessionCrypto(), session->farSessionId(), 0x09, chunk.data(), chunk.size());
    if (RtmfpSession* session = p.sessionOf(p.b))
        p.deliver(p.b, p.a, session->sessionCrypto(), session->farSessionId(), 0x0A, chunk.data(), chunk.size());
    clockNow += 50;
    p.run();
    return 0;
}
