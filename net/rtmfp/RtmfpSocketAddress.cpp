#include "net/rtmfp/RtmfpSocketAddress.h"

#include "net/rtmfp/RtmfpBuffer.h"

#include <cstdio>
#include <cstring>

namespace net {

namespace {

constexpr size_t kPortOffset = 2;
constexpr size_t kIPv4AddressOffset = 4;
constexpr size_t kIPv6FlowOffset = 4;
constexpr size_t kIPv6AddressOffset = 8;
constexpr size_t kIPv6ScopeOffset = 24;
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

size_t lengthOfFamily(uint8_t family)
{
    return family == RtmfpSocketAddress::FamilyIPv4 ? 16 : family == RtmfpSocketAddress::FamilyIPv6 ? 28 : 0;
}

} // namespace

size_t RtmfpSocketAddress::sockaddrLength() const { return lengthOfFamily(family()); }

size_t RtmfpSocketAddress::addressLength() const
{
    return family() == FamilyIPv4 ? 4 : family() == FamilyIPv6 ? 16 : 0;
}

const uint8_t* RtmfpSocketAddress::addressBytes() const
{
    if (family() == FamilyIPv4)
        return storage_ + kIPv4AddressOffset;
    if (family() == FamilyIPv6)
        return storage_ + kIPv6AddressOffset;
    return nullptr;
}

bool RtmfpSocketAddress::getSockaddr(uint8_t* output, size_t* length) const
{
    size_t size = sockaddrLength();
    if (!size || !length || *length < size)
        return false;
    if (output)
        std::memcpy(output, storage_, size);
    *length = size;
    return true;
}

bool RtmfpSocketAddress::setSockaddr(const uint8_t* sockaddr)
{
    if (!sockaddr)
        return false;
    size_t size = lengthOfFamily(sockaddr[1]);
    if (!size)
        return false;
    std::memset(storage_, 0, sizeof storage_);
    std::memcpy(storage_, sockaddr, size);
    storage_[0] = static_cast<uint8_t>(size);
    return true;
}

bool RtmfpSocketAddress::copyFrom(const RtmfpSocketAddress* other)
{
    return other && other->sockaddrLength() && setSockaddr(other->storage_);
}

uint16_t RtmfpSocketAddress::port() const
{
    if (!sockaddrLength())
        return 0;
    return static_cast<uint16_t>(storage_[kPortOffset] << 8 | storage_[kPortOffset + 1]);
}

bool RtmfpSocketAddress::setPort(uint16_t port)
{
    if (!sockaddrLength())
        return false;
    storage_[kPortOffset] = static_cast<uint8_t>(port >> 8);
    storage_[kPortOffset + 1] = static_cast<uint8_t>(port);
    return true;
}

bool RtmfpSocketAddress::canConvert(uint8_t target) const
{
    if (target == family())
        return true;
    if (family() == FamilyIPv4 && target == FamilyIPv6)
        return true;
    return family() == FamilyIPv6 && target == FamilyIPv4 &&
           std::memcmp(storage_ + kIPv6AddressOffset, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

bool RtmfpSocketAddress::setFamily(uint8_t target, bool convert)
{
    if (target == family())
        return true;
    size_t size = lengthOfFamily(target);
    if (!size || (convert && !canConvert(target)))
        return false;
    uint8_t address[16] = {};
    if (convert && family() == FamilyIPv4) {
        std::memcpy(address, kMappedPrefix, sizeof kMappedPrefix);
        std::memcpy(address + 12, storage_ + kIPv4AddressOffset, 4);
    } else if (convert) {
        std::memcpy(address, storage_ + kIPv6AddressOffset + 12, 4);
    }
    uint16_t kept = port();
    std::memset(storage_, 0, sizeof storage_);
    storage_[0] = static_cast<uint8_t>(size);
    storage_[1] = target;
    setPort(kept);
    if (convert)
        std::memcpy(storage_ + (target == FamilyIPv4 ? kIPv4AddressOffset : kIPv6AddressOffset), address,
                    target == FamilyIPv4 ? 4 : 16);
    return true;
}

size_t RtmfpSocketAddress::encode(uint8_t* output) const
{
    size_t size = addressLength();
    if (!size) {
        std::memset(output, 0, 7);
        return 7;
    }
    output[0] = static_cast<uint8_t>(origin_ | (family() == FamilyIPv6 ? 0x80 : 0));
    std::memcpy(output + 1, addressBytes(), size);
    output[1 + size] = storage_[kPortOffset];
    output[2 + size] = storage_[kPortOffset + 1];
    return 3 + size;
}

size_t RtmfpSocketAddress::decode(const uint8_t* input, const uint8_t* end)
{
    if (!input)
        return 0;
    size_t available = end ? (end > input ? static_cast<size_t>(end - input) : 0) : EncodedMaxBytes;
    if (available < 1)
        return 0;
    bool v6 = input[0] & 0x80;
    size_t needed = v6 ? 19 : 7;
    if (available < needed)
        return 0;
    std::memset(storage_, 0, sizeof storage_);
    origin_ = input[0] & 3;
    uint8_t target = v6 ? FamilyIPv6 : FamilyIPv4;
    storage_[0] = static_cast<uint8_t>(lengthOfFamily(target));
    storage_[1] = target;
    size_t size = v6 ? 16 : 4;
    std::memcpy(storage_ + (v6 ? kIPv6AddressOffset : kIPv4AddressOffset), input + 1, size);
    storage_[kPortOffset] = input[1 + size];
    storage_[kPortOffset + 1] = input[2 + size];
    return needed;
}

size_t RtmfpSocketAddress::toText(char* buffer, bool bare) const
{
    const uint8_t* a = addressBytes();
    if (!a)
        return 0;
    char* p = buffer;
    if (family() == FamilyIPv4) {
        p += std::sprintf(p, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    } else {
        uint16_t groups[8];
        for (int i = 0; i < 8; ++i)
            groups[i] = static_cast<uint16_t>(a[2 * i] << 8 | a[2 * i + 1]);
        // The first longest run of two or more zero groups becomes "::".
        int runStart = -1;
        int runLength = 0;
        for (int i = 0; i < 8;) {
            if (groups[i]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && !groups[j])
                ++j;
            if (j - i >= 2 && j - i > runLength) {
                runStart = i;
                runLength = j - i;
            }
            i = j;
        }
        bool dottedTail = runStart == 0 && (runLength == 6 || (runLength == 5 && groups[5] == 0xFFFF));
        if (!bare)
            *p++ = '[';
        int lastGroup = dottedTail ? 6 : 8;
        for (int i = 0; i < lastGroup;) {
            if (i == runStart) {
                p += std::sprintf(p, "::");
                i += runLength;
                continue;
            }
            if (i && i != runStart + runLength)
                *p++ = ':';
            p += std::sprintf(p, "%x", groups[i]);
            ++i;
        }
        if (dottedTail) {
            if (runStart + runLength != 6)
                *p++ = ':';
            p += std::sprintf(p, "%u.%u.%u.%u", a[12], a[13], a[14], a[15]);
        }
        if (!bare)
            *p++ = ']';
    }
    if (!bare)
        p += std::sprintf(p, ":%u", port());
    *p = 0;
    return static_cast<size_t>(p - buffer);
}

uint32_t RtmfpSocketAddress::hash() const
{
    size_t size = sockaddrLength();
    if (!size)
        return 0;
    uint8_t normalised[StorageBytes];
    std::memcpy(normalised, storage_, size);
    normalised[0] = 0;
    if (family() == FamilyIPv6) {
        std::memset(normalised + kIPv6FlowOffset, 0, 4);
        std::memset(normalised + kIPv6ScopeOffset, 0, 4);
    }
    return RtmfpBuffer::hashBytes(normalised, size);
}

bool RtmfpSocketAddress::equals(const RtmfpSocketAddress* other) const
{
    if (!other || family() != other->family() || port() != other->port())
        return false;
    size_t size = addressLength();
    return std::memcmp(addressBytes(), other->addressBytes(), size) == 0;
}

bool RtmfpSocketAddress::lessByHash(const void* a, const void* b)
{
    return static_cast<const RtmfpSocketAddress*>(a)->hash() < static_cast<const RtmfpSocketAddress*>(b)->hash();
}

bool RtmfpSocketAddress::equalAddresses(const void* a, const void* b)
{
    if (!a || !b)
        return a == b;
    return static_cast<const RtmfpSocketAddress*>(a)->equals(static_cast<const RtmfpSocketAddress*>(b));
}

RtmfpList* makeAddressList(const uint8_t* const* sockaddrs, size_t count)
{
    if (count && !sockaddrs)
        return nullptr;
    auto* list = new RtmfpList(rtmfpRetainItem, rtmfpReleaseItem);
    for (size_t i = 0; i < count; ++i) {
        if (!sockaddrs[i])
            continue;
        auto* address = new RtmfpSocketAddress();
        if (address->setSockaddr(sockaddrs[i]))
            list->append(address);
        address->release();
    }
    return list;
}

} // namespace net
