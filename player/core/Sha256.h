#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

// One-shot SHA-256 of count bytes into out (32 bytes); false when the digest could not be made.
bool sha256(const void* bytes, size_t count, uint8_t* out);

} // namespace player
