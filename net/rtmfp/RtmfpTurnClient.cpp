#include "net/rtmfp/RtmfpTurnClient.h"

#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpTimer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace net {

namespace {

constexpr size_t HeaderBytes = 20;
constexpr size_t IntegrityBytes = 20;
constexpr uint16_t StaleNonce = 438;
constexpr uint16_t Unauthorized = 401;

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void put32(uint8_t* p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v >> 16));
    put16(p + 2, static_cast<uint16_t>(v));
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(get16(p)) << 16 | get16(p + 2); }

// An address in the platform layout from its raw bytes and host-order port.
void setAddress(RtmfpSocketAddress* address, const uint8_t* bytes, size_t count, uint16_t port)
{
    uint8_t storage[RtmfpSocketAddress::StorageBytes] = {};
    bool v4 = count == 4;
    storage[0] = v4 ? 16 : 28;
    storage[1] = v4 ? RtmfpSocketAddress::FamilyIPv4 : RtmfpSocketAddress::FamilyIPv6;
    put16(storage + 2, port);
    std::memcpy(storage + (v4 ? 4 : 8), bytes, count);
    address->setSockaddr(storage);
}

bool validFamily(uint8_t family) { return family == RtmfpSocketAddress::FamilyIPv4 || family == RtmfpSocketAddress::FamilyIPv6; }

// The key of an address in the permission table: family and address bytes (a permission covers
// every port of the peer).
std::vector<uint8_t> permissionKey(const RtmfpSocketAddress& peer)
{
    std::vector<uint8_t> key(1 + peer.addressLength());
    key[0] = peer.family();
    std::copy_n(peer.addressBytes(), peer.addressLength(), key.begin() + 1);
    return key;
}

// The parts of a received message this client acts on.
struct Parsed {
    bool hasLifetime = false;
    uint32_t lifetime = 0;
    bool hasPeer = false;
    RtmfpSocketAddress peer;
    bool hasRelayed = false;
    RtmfpSocketAddress relayed;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    bool hasData = false;
    uint16_t error = 0;
    std::string realm;
    std::string nonce;
    // Offset of the MESSAGE-INTEGRITY attribute from the header; 0 when absent.
    size_t integrityAt = 0;
};

// XOR-PEER-ADDRESS or XOR-RELAYED-ADDRESS: false when the value is shorter than its family needs
// (the message is void); an unknown family leaves `applied` false.
bool readXorAddress(const uint8_t* value, size_t length, const uint8_t* header, RtmfpSocketAddress* out,
                    bool* applied)
{
    *applied = false;
    if (length < 4)
        return false;
    uint8_t family = value[1];
    size_t count = family == 1 ? 4 : family == 2 ? 16 : 0;
    if (!count)
        return true;
    if (length < 4 + count)
        return false;
    uint16_t port = get16(value + 2) ^ 0x2112;
    uint8_t bytes[16];
    // The mask is the cookie, then (for IPv6) the transaction id: header bytes 4 to 19.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = value[4 + i] ^ header[4 + i];
    setAddress(out, bytes, count, port);
    *applied = true;
    return true;
}

bool parseAttributes(const uint8_t* header, size_t bodyLength, Parsed* parsed)
{
    const uint8_t* p = header + HeaderBytes;
    const uint8_t* end = p + bodyLength;
    while (end - p >= 4) {
        uint16_t type = get16(p);
        size_t length = get16(p + 2);
        const uint8_t* value = p + 4;
        if (length > static_cast<size_t>(end - value))
            return false;
        bool applied;
        switch (type) {
        case RtmfpTurnClient::Lifetime:
            if (length < 4)
                return false;
            parsed->hasLifetime = true;
            parsed->lifetime = get32(value);
            break;
        case RtmfpTurnClient::XorPeerAddress:
            if (!readXorAddress(value, length, header, &parsed->peer, &applied))
                return false;
            parsed->hasPeer |= applied;
            break;
        case RtmfpTurnClient::XorRelayedAddress:
            if (!readXorAddress(value, length, header, &parsed->relayed, &applied))
                return false;
            parsed->hasRelayed |= applied;
            break;
        case RtmfpTurnClient::Data:
            parsed->hasData = true;
            parsed->data = value;
            parsed->dataLength = length;
            break;
        case RtmfpTurnClient::ErrorCode:
            if (length < 4)
                return false;
            parsed->error = static_cast<uint16_t>((value[2] & 7) * 100 + value[3]);
            break;
        case RtmfpTurnClient::Realm:
            parsed->realm.assign(reinterpret_cast<const char*>(value), length);
            break;
        case RtmfpTurnClient::Nonce:
            parsed->nonce.assign(reinterpret_cast<const char*>(value), length);
            break;
        case RtmfpTurnClient::MessageIntegrity:
            if (length != 20)
                return false;
            if (!parsed->integrityAt)
                parsed->integrityAt = static_cast<size_t>(p - header);
            break;
        default:
            break;
        }
        size_t padded = (length + 3) & ~size_t(3);
        if (padded > static_cast<size_t>(end - value))
            break;
        p = value + padded;
    }
    return true;
}

// HMAC-SHA1 of a message's first `covered` bytes, its length field counting up to the end of
// the integrity attribute that follows them, under the long-term key MD5(user:realm:password).
bool integrityOf(const std::string& keyText, const uint8_t* message, size_t covered, uint8_t mac[IntegrityBytes])
{
    uint8_t key[16];
    unsigned keyLength = 0;
    if (!EVP_Digest(keyText.data(), keyText.size(), key, &keyLength, EVP_md5(), nullptr))
        return false;
    std::vector<uint8_t> copy(message, message + covered);
    put16(copy.data() + 2, static_cast<uint16_t>(covered - HeaderBytes + 4 + IntegrityBytes));
    unsigned macLength = 0;
    return HMAC(EVP_sha1(), key, static_cast<int>(keyLength), copy.data(), copy.size(), mac, &macLength)
        && macLength == IntegrityBytes;
}

} // namespace

struct RtmfpTurnClient::Message {
    std::vector<uint8_t> bytes;

    bool attribute(uint16_t type, const void* value, size_t length)
    {
        size_t padded = (length + 3) & ~size_t(3);
        if (bytes.size() - HeaderBytes + 4 + padded > 0xFFFC)
            return false;
        size_t at = bytes.size();
        bytes.resize(at + 4 + padded, 0);
        put16(bytes.data() + at, type);
        put16(bytes.data() + at + 2, static_cast<uint16_t>(length));
        if (length)
            std::memcpy(bytes.data() + at + 4, value, length);
        return true;
    }
    void setLength(size_t body) { put16(bytes.data() + 2, static_cast<uint16_t>(body)); }
};

RtmfpTurnClient::RtmfpTurnClient(RtmfpEngine* engine, RtmfpTurnDelegate* delegate, void* context)
    : engine_(engine), delegate_(delegate), context_(context)
{
    if (!engine || !delegate)
        std::abort();
    uint8_t seed[8] = {};
    engine->cryptoProvider()->randomBytes(seed, sizeof seed);
    for (uint8_t byte : seed)
        counter_ = counter_ << 8 | byte;
    firstOutstanding_ = counter_;
}

RtmfpTurnClient::~RtmfpTurnClient()
{
    cancelTimers();
    RtmfpObject::release(server_);
    RtmfpObject::release(relayed_);
}

uint32_t RtmfpTurnClient::refreshDelay(uint32_t lifetime)
{
    if (lifetime > 3600)
        return 3151000;
    return lifetime * 7 / 8 * 1000 + 1000;
}

bool RtmfpTurnClient::isStunMessage(const uint8_t* data, size_t length)
{
    return data && length > 19 && data[0] <= 63 && get16(data + 2) % 4 == 0 && get32(data + 4) == MagicCookie;
}

void RtmfpTurnClient::cancelTimers()
{
    for (RtmfpTimer** timer : {&requestTimer_, &timeoutTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            (*timer)->release();
            *timer = nullptr;
        }
    }
}

bool RtmfpTurnClient::start(const uint8_t* serverSockaddr, uint8_t family)
{
    if (isClosed() || !validFamily(family))
        return false;
    stop();
    if (!serverSockaddr)
        return true;
    auto* server = new RtmfpSocketAddress();
    if (!server->setSockaddr(serverSockaddr)) {
        server->release();
        return false;
    }
    RtmfpObject::release(server_);
    server_ = server;
    family_ = family;
    requestTimer_ = engine_->startTimer(0, RequestInterval, [this](RtmfpTimer*, uint32_t) { onRequestTick(); });
    return requestTimer_ != nullptr;
}

bool RtmfpTurnClient::setSoftware(const char* text)
{
    software_.clear();
    if (!text)
        return true;
    size_t length = std::strlen(text);
    if (length > MaximumSoftware)
        return false;
    software_.assign(text, length);
    return true;
}

void RtmfpTurnClient::setCredentials(const std::string& user, const std::string& password)
{
    user_ = user;
    password_ = password;
    if (user.empty())
        password_.clear();
}

bool RtmfpTurnClient::beginMessage(Message* message, uint16_t type)
{
    if (type > 0x3FFF)
        return false;
    message->bytes.assign(HeaderBytes, 0);
    uint8_t* header = message->bytes.data();
    put16(header, type);
    put32(header + 4, MagicCookie);
    put32(header + 8, static_cast<uint32_t>(counter_ >> 32));
    put32(header + 12, static_cast<uint32_t>(counter_ >> 32));
    put32(header + 16, static_cast<uint32_t>(counter_));
    ++counter_;
    return true;
}

bool RtmfpTurnClient::finishAndSend(Message* message, bool authenticate)
{
    if (authenticate && !user_.empty() && !nonce_.empty()) {
        if (!message->attribute(Username, user_.data(), user_.size())
            || !message->attribute(Realm, realm_.data(), realm_.size())
            || !message->attribute(Nonce, nonce_.data(), nonce_.size()))
            return false;
        if (message->bytes.size() - HeaderBytes + 4 + IntegrityBytes > 0xFFFC)
            return false;
        uint8_t mac[IntegrityBytes];
        if (!integrityOf(user_ + ":" + realm_ + ":" + password_, message->bytes.data(), message->bytes.size(), mac)
            || !message->attribute(MessageIntegrity, mac, sizeof mac))
            return false;
    }
    size_t body = message->bytes.size() - HeaderBytes;
    if (body > 0xFFFC || body % 4)
        return false;
    message->setLength(body);
    delegate_->sendToServer(this, context_, message->bytes.data(), message->bytes.size(), server_->sockaddrPointer(),
                            server_->sockaddrLength());
    return true;
}

bool RtmfpTurnClient::appendXorAddress(Message* message, uint16_t type, const RtmfpSocketAddress& address)
{
    size_t count = address.addressLength();
    if (!count)
        return false;
    uint8_t value[20] = {};
    value[1] = count == 4 ? 1 : 2;
    put16(value + 2, address.port() ^ 0x2112);
    const uint8_t* mask = message->bytes.data() + 4;
    for (size_t i = 0; i < count; ++i)
        value[4 + i] = address.addressBytes()[i] ^ mask[i];
    return message->attribute(type, value, 4 + count);
}

void RtmfpTurnClient::onRequestTick()
{
    if (!server_)
        return;
    if (!timeoutTimer_)
        timeoutTimer_ = engine_->startTimer(AllocationTimeout, 0, [this](RtmfpTimer*, uint32_t) { onAllocationTimeout(); });
    Message message;
    if (isAllocated()) {
        if (beginMessage(&message, RefreshRequest))
            finishAndSend(&message, true);
        return;
    }
    if (!beginMessage(&message, AllocateRequest))
        return;
    const uint8_t udp[4] = {17, 0, 0, 0};
    const uint8_t ipv6[4] = {2, 0, 0, 0};
    if (!message.attribute(RequestedTransport, udp, sizeof udp))
        return;
    if (family_ == RtmfpSocketAddress::FamilyIPv6 && !message.attribute(RequestedAddressFamily, ipv6, sizeof ipv6))
        return;
    if (!software_.empty() && !message.attribute(Software, software_.data(), software_.size()))
        return;
    finishAndSend(&message, true);
}

void RtmfpTurnClient::onAllocationTimeout()
{
    if (timeoutTimer_) {
        timeoutTimer_->cancel();
        timeoutTimer_->release();
        timeoutTimer_ = nullptr;
    }
    flags_ &= static_cast<uint8_t>(~Allocated);
    retain();
    stop();
    delegate_->onAllocationFailed(this, context_);
    release();
}

bool RtmfpTurnClient::createPermission(const RtmfpSocketAddress& peer)
{
    Message message;
    return beginMessage(&message, CreatePermissionRequest) && appendXorAddress(&message, XorPeerAddress, peer)
        && finishAndSend(&message, true);
}

bool RtmfpTurnClient::send(const uint8_t* data, size_t length, const uint8_t* peerSockaddr)
{
    if (!isAllocated() || !server_ || !peerSockaddr || !validFamily(peerSockaddr[1]) || (!data && length)
        || length > MaximumSend)
        return false;
    RtmfpSocketAddress peer;
    if (!peer.setSockaddr(peerSockaddr))
        return false;
    uint32_t now = engine_->now();
    std::vector<uint8_t> key = permissionKey(peer);
    auto granted = permissions_.find(key);
    if (granted == permissions_.end() || now - granted->second >= PermissionRefresh) {
        if (!createPermission(peer))
            return false;
        permissions_[key] = now;
    }
    Message message;
    if (!beginMessage(&message, SendIndication) || !appendXorAddress(&message, XorPeerAddress, peer)
        || !message.attribute(Data, data, length))
        return false;
    return finishAndSend(&message, false);
}

bool RtmfpTurnClient::acceptResponse(const uint8_t* transactionId)
{
    uint64_t value = 0;
    for (int i = 4; i < 12; ++i)
        value = value << 8 | transactionId[i];
    if (get32(transactionId) != static_cast<uint32_t>(value >> 32))
        return false;
    if (value - firstOutstanding_ >= counter_ - firstOutstanding_)
        return false;
    // Requests sent after the one answered stay answerable: a deallocation's answer must not
    // void the Allocate that followed it.
    firstOutstanding_ = value + 1;
    return true;
}

void RtmfpTurnClient::handleDatagram(const uint8_t* data, size_t length, const uint8_t* sourceSockaddr,
                                     size_t sourceLength, int32_t interfaceTag)
{
    if (!isStunMessage(data, length)) {
        if (data && sourceSockaddr)
            delegate_->onRelayData(this, context_, data, length, sourceSockaddr, sourceLength, interfaceTag);
        return;
    }
    if (isClosed() || !server_ || !sourceSockaddr)
        return;
    RtmfpSocketAddress source;
    if (!source.setSockaddr(sourceSockaddr) || !source.equals(server_))
        return;
    size_t body = get16(data + 2);
    if (body > length - HeaderBytes)
        return;
    Parsed parsed;
    if (!parseAttributes(data, body, &parsed))
        return;
    uint16_t type = get16(data);
    if (parsed.error) {
        bool request = type == AllocateError || type == RefreshError || type == CreatePermissionError;
        if (!request || (parsed.error != Unauthorized && parsed.error != StaleNonce) || user_.empty()
            || parsed.nonce.empty() || !acceptResponse(data + 8))
            return;
        // A new nonce (or realm) is worth one more try at once; the same one again means the
        // credentials are refused, and the allocation times out.
        bool fresh = parsed.nonce != nonce_ || (!parsed.realm.empty() && parsed.realm != realm_);
        nonce_ = parsed.nonce;
        if (!parsed.realm.empty())
            realm_ = parsed.realm;
        if (!fresh)
            return;
        if (type == CreatePermissionError)
            permissions_.clear();
        else if (requestTimer_)
            requestTimer_->fireAfter(0);
        return;
    }
    // Once requests are signed, only signed answers count: the source address alone is easy to
    // forge on UDP. The MAC is compared in constant time.
    if ((type & 0x0110) == 0x0100 && !user_.empty() && !nonce_.empty()) {
        uint8_t mac[IntegrityBytes];
        if (!parsed.integrityAt
            || !integrityOf(user_ + ":" + realm_ + ":" + password_, data, parsed.integrityAt, mac)
            || CRYPTO_memcmp(mac, data + parsed.integrityAt + 4, IntegrityBytes) != 0)
            return;
    }
    switch (type) {
    case DataIndication:
        if (isAllocated() && parsed.hasPeer && parsed.hasData)
            delegate_->onRelayData(this, context_, parsed.data, parsed.dataLength, parsed.peer.sockaddrPointer(),
                                   parsed.peer.sockaddrLength(), interfaceTag);
        return;
    case AllocateSuccess:
    case RefreshSuccess: {
        if (!acceptResponse(data + 8))
            return;
        if (type == AllocateSuccess && !isAllocated()) {
            flags_ |= Allocated;
            RtmfpObject::release(relayed_);
            relayed_ = nullptr;
            if (parsed.hasRelayed) {
                relayed_ = new RtmfpSocketAddress();
                relayed_->copyFrom(&parsed.relayed);
            }
            if (timeoutTimer_) {
                timeoutTimer_->cancel();
                timeoutTimer_->release();
                timeoutTimer_ = nullptr;
            }
            retain();
            delegate_->onAllocated(this, context_);
            bool gone = !isAllocated();
            release();
            if (gone)
                return;
        }
        if (!isAllocated())
            return;
        if (requestTimer_)
            requestTimer_->fireAfter(refreshDelay(parsed.hasLifetime ? parsed.lifetime : 0));
        if (timeoutTimer_) {
            timeoutTimer_->cancel();
            timeoutTimer_->release();
            timeoutTimer_ = nullptr;
        }
        return;
    }
    default:
        return;
    }
}

size_t RtmfpTurnClient::relayedAddress(uint8_t* output, size_t* length) const
{
    if (!relayed_)
        return 0;
    size_t size = relayed_->sockaddrLength();
    if (output && length) {
        if (!relayed_->getSockaddr(output, length))
            return 0;
    } else if (length) {
        *length = size;
    }
    return size;
}

void RtmfpTurnClient::stop()
{
    cancelTimers();
    RtmfpObject::release(relayed_);
    relayed_ = nullptr;
    permissions_.clear();
    if (!isAllocated())
        return;
    flags_ &= static_cast<uint8_t>(~Allocated);
    Message message;
    const uint8_t zero[4] = {};
    if (server_ && beginMessage(&message, RefreshRequest) && message.attribute(Lifetime, zero, sizeof zero))
        finishAndSend(&message, true);
}

void RtmfpTurnClient::close()
{
    stop();
    flags_ |= Closed;
}

} // namespace net
