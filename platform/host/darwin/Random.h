#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::darwin {

// arc4random: 32 bits from the kernel's random source (getrandom).
uint32_t arc4random();
// arc4random_buf: count bytes from the same source.
void arc4random_buf(void* bytes, size_t count);

} // namespace platform::darwin
