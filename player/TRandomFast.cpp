#include "player/TRandomFast.h"

#include "player/NumberUtils.h"

namespace player {

std::uint32_t TRandomFast::next()
{
    if (seed == 0) {
        seed = getTickMs();
        maximum = 0x7FFFFFFF;
        tapMask = 0x48000000;
    }
    std::uint32_t shifted = seed >> 1;
    if (seed & 1)
        shifted ^= tapMask;
    seed = shifted;
    std::uint32_t x = shifted * 71u;
    x = (x ^ (x << 13)) - static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 21);
    // The remaining mixing is the tail of the integer noise hash.
    x = x + ((x * (x * x * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    x = (x ^ (x << 13)) - static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> 21);
    return x & 0x7FFFFFFFu;
}

}  // namespace player
