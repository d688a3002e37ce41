#pragma once

#include <cstdint>

namespace vm {
class ByteArray;
}

namespace api {

// Writes 32-bit pixels at the byte array's position in the array's own byte order.
void writePixelWords(vm::ByteArray& bytes, const uint32_t* pixels, uint64_t count);

} // namespace api
