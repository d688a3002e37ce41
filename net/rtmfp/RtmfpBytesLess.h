#pragma once

#include <cstdint>
#include <vector>

namespace net {

// Byte strings in lexicographic order, compared by memcmp over the shorter length (the library's
// vector comparison draws a false out-of-bounds warning from the optimiser).
struct RtmfpBytesLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const;
};

} // namespace net
