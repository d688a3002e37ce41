#include "net/rtmfp/groups/RtmfpPeerList.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpVlu.h"

namespace net {

namespace {

constexpr uint64_t AnswerWanted = 0;
constexpr uint64_t Addresses = 10;
constexpr uint64_t Observed = 13;
constexpr uint64_t Crowded = 15;
constexpr uint32_t ObservedOrigin = 2;

// Appends the addresses of an option 10 value, skipping link-local ones, while fewer than 8 are
// held; false when the value does not read as addresses.
bool readAddresses(const uint8_t* value, uint32_t length, std::vector<RtmfpAddressValue>* out)
{
    const uint8_t* end = value + length;
    for (const uint8_t* p = value; p < end;) {
        RtmfpAddressValue address;
        size_t used = address.value.decode(p, end);
        if (!used)
            return false;
        p += used;
        if (out->size() < RtmfpPeerList::MostAddresses && !isIPv6LinkLocal(address.value))
            out->push_back(address);
    }
    return true;
}

bool appendAddressOption(const std::vector<RtmfpAddressValue>& addresses, RtmfpBuffer* out)
{
    std::vector<uint8_t> value;
    for (const RtmfpAddressValue& address : addresses) {
        if (isIPv6LinkLocal(address.value) || !address.value.addressLength())
            continue;
        uint8_t encoded[RtmfpSocketAddress::EncodedMaxBytes];
        size_t size = address.value.encode(encoded);
        value.insert(value.end(), encoded, encoded + size);
    }
    return appendOption(Addresses, value.data(), static_cast<uint32_t>(value.size()), out);
}

} // namespace

bool isIPv6LinkLocal(const RtmfpSocketAddress& address)
{
    const uint8_t* bytes = address.addressBytes();
    return address.family() == RtmfpSocketAddress::FamilyIPv6 && bytes && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

bool RtmfpPeerList::read(const uint8_t* body, size_t length, const RtmfpSocketAddress* farAddress)
{
    *this = RtmfpPeerList();
    if (!body && length)
        return false;
    if (farAddress && farAddress->addressLength()) {
        senderAddresses.emplace_back(*farAddress);
        senderAddresses.back().value.setOrigin(ObservedOrigin);
    }
    const uint8_t* end = body + length;
    const uint8_t* p = body;
    // The sender's options, up to their end marker.
    while (p < end) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used)
            return false;
        p += used;
        if (type == UINT64_MAX)
            break;
        if (type == AnswerWanted) {
            answerWanted = true;
        } else if (type == Crowded) {
            crowded = true;
        } else if (type == Observed) {
            if (!observed.value.decode(value, value + valueLength))
                return false;
            observed.value.setOrigin(ObservedOrigin);
            hasObserved = true;
        } else if (type == Addresses) {
            hasOwnAddresses = true;
            if (!readAddresses(value, valueLength, &senderAddresses))
                return false;
        }
    }
    while (p < end) {
        Entry entry;
        uint32_t idLength;
        size_t used = readVluLength(p, &idLength, end);
        if (!used)
            return false;
        entry.peerId.assign(p + used, p + used + idLength);
        p += used + idLength;
        used = readVluChecked(p, &entry.age, end);
        if (!used)
            return false;
        p += used;
        for (;;) {
            if (p >= end)
                return false;
            uint64_t type;
            const uint8_t* value;
            uint32_t valueLength;
            used = readOption(p, end, &type, &value, &valueLength);
            if (!used)
                return false;
            p += used;
            if (type == UINT64_MAX)
                break;
            if (type == Addresses && !readAddresses(value, valueLength, &entry.addresses))
                return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool RtmfpPeerList::write(RtmfpBuffer* out) const
{
    uint32_t start = out->length();
    uint8_t type = MessageType;
    bool ok = out->append(&type, 1);
    if (ok && answerWanted)
        ok = appendOption(AnswerWanted, nullptr, 0, out);
    if (ok && crowded)
        ok = appendOption(Crowded, nullptr, 0, out);
    if (ok && hasObserved) {
        uint8_t encoded[RtmfpSocketAddress::EncodedMaxBytes];
        size_t size = observed.value.encode(encoded);
        ok = appendOption(Observed, encoded, static_cast<uint32_t>(size), out);
    }
    if (ok && hasOwnAddresses)
        ok = appendAddressOption(senderAddresses, out);
    ok = ok && appendVlu(0, out);
    for (const Entry& entry : entries) {
        ok = ok && appendVlu(entry.peerId.size(), out)
          && out->append(entry.peerId.data(), static_cast<uint32_t>(entry.peerId.size())) && appendVlu(entry.age, out)
          && appendAddressOption(entry.addresses, out) && appendVlu(0, out);
    }
    if (!ok)
        out->setLength(start);
    return ok;
}

} // namespace net
