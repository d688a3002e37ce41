// IP-multicast datagrams of a group from any bytes: opening reads within them, and a list sealed
// from any bytes opens again to the same bytes with their padding.

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpMulticastDatagram.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static net::RtmfpMulticastSeal* seal = [] {
        auto* s = new net::RtmfpMulticastSeal();
        std::string proper = "G:0100";
        uint8_t h1[32];
        net::sha256(proper.data(), proper.size(), h1);
        s->setKeys(h1, proper);
        return s;
    }();
    std::vector<uint8_t> bytes(data, data + size);
    net::RtmfpBuffer opened;
    if (seal->open(bytes.data(), bytes.size(), &opened)) {
        const uint8_t* end = opened.data() + opened.length();
        for (const uint8_t* p = opened.data(); p < end;) {
            uint64_t type;
            const uint8_t* value;
            uint32_t length;
            size_t used = net::readOption(p, end, &type, &value, &length);
            if (!used)
                break;
            p += used;
        }
    }
    net::RtmfpBuffer sealed;
    if (seal->seal(bytes.data(), bytes.size(), &sealed)) {
        net::RtmfpBuffer again;
        if (!seal->open(sealed.data(), sealed.length(), &again) || again.length() < size
            || (size && std::memcmp(again.data(), bytes.data(), size) != 0))
            std::abort();
    }
    return 0;
}
