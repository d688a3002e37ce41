// The transport's encodings over any bytes: Vlu reads, option lists, socket-address decoding and
// hex text must fail cleanly or agree with themselves, never read past the bytes given.

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpSocketAddress.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A private copy, so the sanitizer sees any read past its end.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + bytes.size();

    uint64_t value = 0;
    size_t used = net::readVluChecked(begin, &value, end);
    if (used) {
        // Short forms written back read back the same value.
        uint8_t again[10];
        size_t written = net::writeVlu(value, again);
        uint64_t reread = 0;
        if (net::readVlu(again, &reread, again + written) != written || (used <= 10 && reread != value))
            std::abort();
    }

    // The option-list walk every reader follows.
    for (const uint8_t* p = begin; p < end;) {
        uint32_t length = 0;
        size_t prefix = net::readVluLength(p, &length, end);
        if (!prefix || !length)
            break;
        const uint8_t* option = p + prefix;
        uint64_t type = 0;
        if (!net::readVlu(option, &type, option + length))
            break;
        p = option + length;
    }

    net::RtmfpSocketAddress address;
    size_t decoded = address.decode(begin, end);
    if (decoded) {
        uint8_t wire[19];
        char text[net::RtmfpSocketAddress::TextMaxBytes];
        if (address.encode(wire) != decoded || address.toText(text, false) >= sizeof text)
            std::abort();
    }

    std::string hex(reinterpret_cast<const char*>(begin), bytes.size());
    net::RtmfpBuffer buffer;
    uint32_t before = buffer.length();
    if (!buffer.appendHex(hex.c_str()) && buffer.length() != before)
        std::abort();
    return 0;
}
