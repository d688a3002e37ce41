// Handshake input: startup chunks of every kind, certificates, endpoint discriminators and key
// components from any bytes.

#include "RtmfpFuzzPair.h"

#include "net/rtmfp/RtmfpCertificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace rtmfpfuzz;
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    static const uint8_t kinds[] = {0x30, 0x38, 0x70, 0x71, 0x78, 0x79};
    uint8_t kind = kinds[data[0] % sizeof kinds];

    RtmfpCryptoProvider* provider = pair().b.provider;
    if (RtmfpCertificate* certificate = provider->parseCertificate(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        RtmfpEndpointDiscriminator epd;
        epd.fromCertificate(certificate);
        provider->epdMatchesCertificate(bytes.data(), static_cast<uint32_t>(bytes.size()), certificate);
        RtmfpSessionCrypto* crypto = nullptr;
        RtmfpBuffer* component = nullptr;
        if (provider->makeResponderComponent(certificate, bytes.data(), static_cast<uint32_t>(bytes.size()), &crypto,
                                             &component)) {
            component->release();
            crypto->release();
        }
        provider->releaseCertificate(certificate);
    }
    RtmfpEndpointDiscriminator epd;
    epd.parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
    epd.peerIdHex();

    Pair& p = pair();
    size_t length = std::min<size_t>(bytes.size(), 4000);
    std::vector<uint8_t> chunk(3 + length);
    chunk[0] = kind;
    chunk[1] = static_cast<uint8_t>(length >> 8);
    chunk[2] = static_cast<uint8_t>(length);
    if (length)
        std::memcpy(chunk.data() + 3, bytes.data(), length);
    p.deliver(p.a, p.b, nullptr, 0, 0x0B, chunk.data(), chunk.size());
    if (RtmfpSession* session = p.sessionOf(p.b))
        p.deliver(p.b, p.a, nullptr, session->farSessionId(), 0x0B, chunk.data(), chunk.size());
    for (int i = 0; i < 4; ++i)
        p.run();
    return 0;
}
