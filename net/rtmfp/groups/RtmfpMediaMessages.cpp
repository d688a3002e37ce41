#include "net/rtmfp/groups/RtmfpMediaMessages.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <algorithm>

namespace net::media {

namespace {

bool appendByte(RtmfpBuffer* out, uint8_t byte) { return out->append(&byte, 1); }

bool readNumber(const uint8_t* value, uint32_t length, uint32_t* out)
{
    uint64_t number;
    if (readVluChecked(value, &number, value + length) != length)
        return false;
    *out = static_cast<uint32_t>(std::min<uint64_t>(number, UINT32_MAX));
    return true;
}

bool appendNumberOption(uint64_t type, uint32_t value, RtmfpBuffer* out)
{
    uint8_t encoded[10];
    size_t size = writeVlu(value, encoded);
    return appendOption(type, encoded, static_cast<uint32_t>(size), out);
}

} // namespace

bool StreamDescriptor::read(const uint8_t* bytes, size_t length)
{
    *this = StreamDescriptor();
    if (!bytes || !length || bytes[0] != Descriptor)
        return false;
    bool named = false;
    const uint8_t* end = bytes + length;
    for (const uint8_t* p = bytes + 1; p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t used = readOption(p, end, &type, &value, &valueLength);
        if (!used)
            return false;
        if (type == UINT64_MAX)
            break;
        p += used;
        switch (type) {
        case 0:
            keys.emplace_back(reinterpret_cast<const char*>(value), valueLength);
            break;
        case 1:
            if (named)
                return false;
            named = true;
            name.assign(reinterpret_cast<const char*>(value), valueLength);
            break;
        case 2:
            pushAllowed = true;
            break;
        case 3:
            if (!readNumber(value, valueLength, &windowDuration))
                return false;
            windowDuration = std::max(windowDuration, ShortestWindow);
            break;
        case 4:
            if (!readNumber(value, valueLength, &idleLimit))
                return false;
            idleLimit = std::min(idleLimit, LongestIdleLimit);
            break;
        case 5:
            if (!readNumber(value, valueLength, &availabilityPeriod))
                return false;
            break;
        case 6:
            availabilityToAll = true;
            break;
        case 7:
            if (!readNumber(value, valueLength, &fetchPeriod))
                return false;
            break;
        default:
            break;
        }
    }
    return named;
}

bool StreamDescriptor::write(RtmfpBuffer* out) const
{
    uint32_t start = out->length();
    bool ok = appendByte(out, Descriptor);
    for (const std::string& key : keys)
        ok = ok && appendOption(0, key.data(), static_cast<uint32_t>(key.size()), out);
    ok = ok && appendOption(1, name.data(), static_cast<uint32_t>(name.size()), out);
    if (pushAllowed)
        ok = ok && appendOption(2, nullptr, 0, out);
    if (availabilityToAll)
        ok = ok && appendOption(6, nullptr, 0, out);
    ok = ok && appendNumberOption(3, windowDuration, out) && appendNumberOption(4, idleLimit, out)
      && appendNumberOption(5, availabilityPeriod, out) && appendNumberOption(7, fetchPeriod, out);
    if (!ok)
        out->setLength(start);
    return ok;
}

bool writeFragment(uint8_t flags, uint64_t sequence, uint64_t remaining, const uint8_t* data, size_t length,
                   RtmfpBuffer* out)
{
    if ((!data && length) || length > UINT32_MAX)
        return false;
    if (remaining)
        flags |= MoreFragments;
    uint32_t start = out->length();
    bool ok = appendByte(out, flags) && appendVlu(sequence, out) && (!(flags & MoreFragments) || appendVlu(remaining, out))
           && (!length || out->append(data, static_cast<uint32_t>(length)));
    if (!ok)
        out->setLength(start);
    return ok;
}

bool readFragment(const uint8_t* bytes, size_t length, Fragment* out)
{
    if (!bytes || !length)
        return false;
    const uint8_t* end = bytes + length;
    Fragment fragment;
    fragment.flags = bytes[0];
    const uint8_t* p = bytes + 1;
    size_t used = readVluChecked(p, &fragment.sequence, end);
    if (!used)
        return false;
    p += used;
    if (fragment.flags & MoreFragments) {
        used = readVluChecked(p, &fragment.remaining, end);
        if (!used)
            return false;
        p += used;
    }
    fragment.data = p;
    fragment.dataLength = static_cast<size_t>(end - p);
    *out = fragment;
    return true;
}

std::vector<size_t> fragmentSizes(size_t length)
{
    size_t pieces = std::max<size_t>(1, (length + FragmentBytes - 1) / FragmentBytes);
    std::vector<size_t> sizes;
    sizes.reserve(pieces);
    // The remainder of an even split is spread over the pieces as it accumulates.
    size_t carry = 0;
    size_t left = length;
    for (size_t i = 0; i < pieces; ++i) {
        size_t size = left;
        if (left > FragmentBytes && i + 1 < pieces) {
            carry += length % pieces;
            size = length / pieces;
            while (carry > pieces) {
                carry -= pieces;
                ++size;
            }
        }
        sizes.push_back(size);
        left -= size;
    }
    return sizes;
}

bool writeAvailability(const RtmfpRangeSet& have, uint64_t peerWindowStart, RtmfpBuffer* out)
{
    RtmfpRangeSet copy;
    if (!copy.unite(&have) || !copy.removeRange(0, peerWindowStart))
        return false;
    uint32_t start = out->length();
    if (!appendByte(out, Availability))
        return false;
    if (copy.isEmpty())
        return true;
    uint64_t highest = copy.highest();
    bool ok = appendVlu(highest, out) && copy.removeValue(highest);
    if (ok && highest - 1 > AvailabilitySpan)
        ok = copy.removeRange(0, highest - AvailabilitySpan - 1);
    if (ok && !copy.isEmpty()) {
        uint64_t bits = highest - copy.lowest();
        std::vector<uint8_t> bitmap(static_cast<size_t>((bits + 7) / 8), 0);
        struct Fill {
            std::vector<uint8_t>* bitmap;
            uint64_t highest;
        } fill = {&bitmap, highest};
        copy.forEachValue(
            [](uint64_t n, void* context) {
                auto* f = static_cast<Fill*>(context);
                uint64_t i = f->highest - 1 - n;
                (*f->bitmap)[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
                return true;
            },
            &fill);
        ok = out->append(bitmap.data(), static_cast<uint32_t>(bitmap.size()));
    }
    if (!ok)
        out->setLength(start);
    return ok;
}

void readAvailability(const uint8_t* body, size_t length, RtmfpRangeSet* out)
{
    out->clear();
    if (!body || !length)
        return;
    uint64_t highest;
    size_t used = readVluChecked(body, &highest, body + length);
    if (!used || !highest)
        return;
    // No writer covers more than the span below the highest number; a longer bitmap is cut there
    // too, so that a large message cannot make the set grow without bound.
    uint64_t bits = std::min<uint64_t>(std::min<uint64_t>((length - used) * 8, highest - 1), AvailabilitySpan);
    const uint8_t* bitmap = body + used;
    // Lowest number first: each lands at the end of the set, where adding costs nothing.
    for (uint64_t i = bits; i-- > 0;) {
        if (bitmap[i / 8] & (1u << (i % 8)))
            out->addValue(highest - 1 - i);
    }
    out->addValue(highest);
}

} // namespace net::media
