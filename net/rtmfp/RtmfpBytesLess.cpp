#include "net/rtmfp/RtmfpBytesLess.h"

#include <algorithm>
#include <cstring>

namespace net {

bool RtmfpBytesLess::operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
{
    size_t shorter = std::min(a.size(), b.size());
    int order = shorter ? std::memcmp(a.data(), b.data(), shorter) : 0;
    return order < 0 || (order == 0 && a.size() < b.size());
}

} // namespace net
