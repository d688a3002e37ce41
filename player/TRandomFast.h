#pragma once

#include <cstdint>

namespace player {

// The fast random generator of the platform globals: a shift register whitened by the
// integer noise hash. A zero seed is seeded from the tick clock on first use.
class TRandomFast {
public:
    std::uint32_t next();

    std::uint32_t seed = 0;
    std::uint32_t tapMask = 0;
    std::uint32_t maximum = 0;
};

}  // namespace player
