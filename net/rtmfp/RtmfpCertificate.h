#pragma once

#include "net/rtmfp/RtmfpBuffer.h"

#include <cstdint>

namespace net {

class RtmfpFlow;

// A peer's certificate: an option list whose bytes before the first empty option are signed
// and name the peer (its peer ID is their SHA-256).
class RtmfpCertificate : public RtmfpObject {
public:
    enum Flags : uint8_t {
        AcceptsAncillary = 0x01,
        HasStaticKeys = 0x02,
        ListsGroup2 = 0x04,
        ListsGroup5 = 0x08,
        ListsGroup14 = 0x10,
    };
    static constexpr uint64_t NameOption = 0;
    static constexpr uint64_t AncillaryOption = 10;
    static constexpr uint64_t ExtraRandomOption = 14;
    static constexpr uint64_t GroupOption = 21;
    static constexpr uint64_t StaticKeyOption = 29;
    // The public half of the key that signs this end's keying chunks.
    static constexpr uint64_t SigningKeyOption = 32;
    static constexpr uint32_t SigningKeyBytes = 32;

    ~RtmfpCertificate() override;
    bool parse(const uint8_t* bytes, uint32_t length);

    const RtmfpBuffer& raw() const { return raw_; }
    uint32_t signedLength() const { return signedLength_; }
    // NUL-terminated, or null.
    const char* name() const { return name_ ? reinterpret_cast<const char*>(name_->data()) : nullptr; }
    uint8_t flags() const { return flags_; }
    bool supportsGroup(int32_t group) const;
    // Null when the certificate carries no signing key.
    const uint8_t* signingKey() const { return signingKeyLength_ == SigningKeyBytes ? raw_.data() + signingKeyOffset_ : nullptr; }
    void peerId(uint8_t out[32]) const;

    static int32_t chooseGroup(const RtmfpCertificate* own, const RtmfpCertificate* far, int32_t preferred);

private:
    RtmfpBuffer raw_;
    uint32_t signedLength_ = 0;
    RtmfpBuffer* name_ = nullptr;
    uint8_t flags_ = 0;
    uint32_t staticKeyLength_[3] = {};
    uint32_t signingKeyOffset_ = 0;
    uint32_t signingKeyLength_ = 0;
};

// Names the end a session is to reach: a peer ID, a name and ancillary data, each optional.
class RtmfpEndpointDiscriminator : public RtmfpObject {
public:
    static constexpr uint64_t PeerIdOption = 15;

    ~RtmfpEndpointDiscriminator() override;
    void clear();
    bool setPeerIdHex(const char* text);
    bool setPeerId(const uint8_t* bytes, uint32_t length);
    bool setAncillary(const uint8_t* bytes, uint32_t length);
    bool setName(const char* text);
    bool fromCertificate(const RtmfpCertificate* certificate);
    // The far end of the flow's session; false without a session or its certificate.
    bool fromFlowSession(const RtmfpFlow* flow);
    bool parse(const uint8_t* bytes, uint32_t length);
    // Lower-case hexadecimal, cached; null without a peer ID.
    const char* peerIdHex();
    const RtmfpBuffer* peerId() const { return peerId_; }
    const RtmfpBuffer* name() const { return name_; }
    const RtmfpBuffer* ancillary() const { return ancillary_; }
    bool write(RtmfpBuffer* buffer) const;

private:
    static void replace(RtmfpBuffer*& slot, RtmfpBuffer* value);
    RtmfpBuffer* peerId_ = nullptr;
    RtmfpBuffer* peerIdHex_ = nullptr;
    RtmfpBuffer* name_ = nullptr;
    RtmfpBuffer* ancillary_ = nullptr;
};

} // namespace net
