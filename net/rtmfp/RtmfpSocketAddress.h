#pragma once

#include "net/rtmfp/RtmfpList.h"

#include <cstddef>
#include <cstdint>

namespace net {

// An IPv4 or IPv6 endpoint kept in the device's socket-address layout (length byte, family 2 or
// 30, port, address), with the origin kind the protocol attaches to exchanged addresses. Linux
// calls take it through the platform layer's conversion, never directly.
class RtmfpSocketAddress : public RtmfpObject {
public:
    static constexpr uint8_t FamilyIPv4 = 2;
    static constexpr uint8_t FamilyIPv6 = 30;
    static constexpr size_t StorageBytes = 28;
    static constexpr size_t EncodedMaxBytes = 19;
    static constexpr size_t TextMaxBytes = 48;

    RtmfpSocketAddress() = default;

    const uint8_t* sockaddrPointer() const { return storage_; }
    size_t sockaddrLength() const;
    size_t addressLength() const;
    const uint8_t* addressBytes() const;
    uint8_t family() const { return storage_[1]; }
    uint32_t origin() const { return origin_; }
    void setOrigin(uint32_t origin) { origin_ = origin & 3; }

    bool getSockaddr(uint8_t* output, size_t* length) const;
    bool setSockaddr(const uint8_t* sockaddr);
    bool copyFrom(const RtmfpSocketAddress* other);
    uint16_t port() const;
    bool setPort(uint16_t port);
    bool canConvert(uint8_t family) const;
    bool setFamily(uint8_t family, bool convert);

    size_t encode(uint8_t* output) const;
    size_t decode(const uint8_t* input, const uint8_t* end);
    // Writes a NUL-terminated text into at least TextMaxBytes bytes; answers its length.
    size_t toText(char* buffer, bool bare) const;

    uint32_t hash() const;
    bool equals(const RtmfpSocketAddress* other) const;

    // Comparator pair for sorted sets keyed by address: by hash, told apart by equality.
    static bool lessByHash(const void* a, const void* b);
    static bool equalAddresses(const void* a, const void* b);

private:
    uint8_t storage_[StorageBytes] = {};
    uint32_t origin_ = 0;
};

// A copyable holder of an address with its origin, for value containers (which copy their
// elements as they grow, so a copy must keep everything).
struct RtmfpAddressValue {
    RtmfpAddressValue() = default;
    RtmfpAddressValue(const RtmfpSocketAddress& address) { assign(address); }
    RtmfpAddressValue(const RtmfpAddressValue& other) { assign(other.value); }
    RtmfpAddressValue& operator=(const RtmfpAddressValue& other)
    {
        assign(other.value);
        return *this;
    }
    void assign(const RtmfpSocketAddress& address)
    {
        value.copyFrom(&address);
        value.setOrigin(address.origin());
    }
    RtmfpSocketAddress value;
};

// A retaining list of addresses for every entry of family 2 or 30; null for a null array.
RtmfpList* makeAddressList(const uint8_t* const* sockaddrs, size_t count);

} // namespace net
