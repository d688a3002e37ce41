#pragma once

#include <cstdint>

namespace platform::darwin {

// arc4random: 32 bits from the kernel's random source (getrandom).
uint32_t arc4random();

} // namespace platform::darwin
