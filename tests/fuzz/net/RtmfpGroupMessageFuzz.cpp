// Group messages from any bytes: a neighbor's peer list and a media stream's descriptor, fragment
// and availability messages read within their bytes, and what reads writes back to bytes that
// read the same.

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/groups/RtmfpMediaMessages.h"
#include "net/rtmfp/groups/RtmfpPeerList.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    // The first byte picks the message; a private copy lets the sanitizer see reads past the end.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint8_t* body = bytes.data();
    size_t length = bytes.size();
    switch (data[0] % 4) {
    case 0: {
        net::RtmfpPeerList list;
        if (!list.read(body, length, nullptr))
            break;
        net::RtmfpBuffer out;
        net::RtmfpPeerList again;
        if (!list.write(&out) || !again.read(out.data() + 1, out.length() - 1, nullptr)
            || again.entries.size() != list.entries.size() || again.senderAddresses.size() > list.senderAddresses.size())
            std::abort();
        break;
    }
    case 1: {
        net::media::StreamDescriptor descriptor;
        if (!descriptor.read(body, length))
            break;
        net::RtmfpBuffer out;
        net::media::StreamDescriptor again;
        if (!descriptor.write(&out) || !again.read(out.data(), out.length()) || again.name != descriptor.name
            || again.windowDuration != descriptor.windowDuration || again.idleLimit != descriptor.idleLimit)
            std::abort();
        break;
    }
    case 2: {
        net::media::Fragment fragment;
        if (!net::media::readFragment(body, length, &fragment))
            break;
        if (fragment.data + fragment.dataLength != body + length)
            std::abort();
        net::RtmfpBuffer out;
        net::media::Fragment again;
        if (!net::media::writeFragment(fragment.flags, fragment.sequence, fragment.remaining, fragment.data,
                                       fragment.dataLength, &out)
            || !net::media::readFragment(out.data(), out.length(), &again) || again.sequence != fragment.sequence
            || again.dataLength != fragment.dataLength)
            std::abort();
        break;
    }
    default: {
        net::RtmfpRangeSet ranges;
        net::media::readAvailability(body, length, &ranges);
        // Every number but the highest comes from one bit of the bytes.
        if (!ranges.isEmpty() && ranges.highest() - ranges.lowest() > length * 8)
            std::abort();
        net::RtmfpBuffer out;
        if (!net::media::writeAvailability(ranges, 0, &out))
            std::abort();
        break;
    }
    }
    return 0;
}
