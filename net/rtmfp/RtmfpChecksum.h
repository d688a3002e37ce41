#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

class RtmfpBuffer;
class RtmfpReleasePool;

// The ones'-complement 16-bit checksum inside the default profile's packets.
uint16_t rtmfpChecksum16(const void* bytes, size_t count);

// Splits off the final 32 bytes (a group specifier's trailing field); both parts go to the pool.
bool splitTrailing32(const void* bytes, uint32_t count, RtmfpReleasePool* pool, RtmfpBuffer** head,
                     RtmfpBuffer** tail);

} // namespace net
