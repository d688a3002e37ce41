#include "api/natives/display/PixelWords.h"

#include "vm/bytes/ByteArray.h"

#include <cstring>
#include <vector>

namespace api {

void writePixelWords(vm::ByteArray& bytes, const uint32_t* pixels, uint64_t count)
{
    const bool little = bytes.endian != vm::DataIOBase::kBigEndian;
    std::vector<uint8_t> out(count * 4);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t word = pixels[i];
        uint8_t* at = &out[i * 4];
        if (little) {
            std::memcpy(at, &word, 4);
        } else {
            at[0] = uint8_t(word >> 24);
            at[1] = uint8_t(word >> 16);
            at[2] = uint8_t(word >> 8);
            at[3] = uint8_t(word);
        }
    }
    bytes.write(out.data(), uint32_t(out.size()));
}

} // namespace api
