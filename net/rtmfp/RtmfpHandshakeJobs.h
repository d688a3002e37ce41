#pragma once

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpSocketAddress.h"

#include <cstdint>

namespace net {

class RtmfpCertificate;
class RtmfpCryptoProvider;
class RtmfpSession;
class RtmfpSessionCrypto;

// The work items of the handshake's deferred kinds: the computing kind fills them, the finishing
// kind moves what they hold into the session.
class RtmfpInitiatorKeying : public RtmfpObject {
public:
    ~RtmfpInitiatorKeying() override;
    RtmfpSession* session = nullptr;
    RtmfpSocketAddress address;
    int32_t interfaceId = -1;
    RtmfpBuffer cookie;
    RtmfpCertificate* certificate = nullptr;
    RtmfpCryptoProvider* provider = nullptr;
    RtmfpSessionCrypto* crypto = nullptr;
    RtmfpBuffer* skic = nullptr;
    RtmfpBuffer payload;
};

class RtmfpResponderKeying : public RtmfpObject {
public:
    ~RtmfpResponderKeying() override;
    uint32_t initiatorSessionId = 0;
    RtmfpCertificate* certificate = nullptr;
    RtmfpBuffer skic;
    RtmfpBuffer chunk;
    uint32_t signedLength = 0;
    RtmfpSocketAddress address;
    int32_t interfaceId = -1;
    RtmfpSession* session = nullptr;
    RtmfpSessionCrypto* crypto = nullptr;
    RtmfpBuffer* skrc = nullptr;
    RtmfpBuffer payload;
    RtmfpCryptoProvider* provider = nullptr;
};

class RtmfpKeyingReply : public RtmfpObject {
public:
    ~RtmfpKeyingReply() override;
    RtmfpSession* session = nullptr;
    RtmfpBuffer signedPart;
    RtmfpBuffer skrc;
    RtmfpBuffer signature;
};

class RtmfpCookieChangeJob : public RtmfpObject {
public:
    ~RtmfpCookieChangeJob() override;
    RtmfpSession* session = nullptr;
    RtmfpBuffer cookie;
    RtmfpBuffer payload;
};

// The IIKeying payload: own session ID, cookie, certificate, skic, then the signature of all that.
bool buildInitiatorKeying(RtmfpCryptoProvider* provider, uint32_t sessionId, const RtmfpBuffer& cookie,
                          const RtmfpBuffer* skic, RtmfpBuffer* payload);

} // namespace net
