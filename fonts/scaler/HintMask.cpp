#include "fonts/scaler/HintMask.h"

#include "fonts/scaler/CharstringStream.h"

#include <cstring>

namespace fonts {

bool HintMask::init(uint32_t bits)
{
    std::memset(bytes, 0, sizeof bytes);
    valid = false;
    if (bits > kMaxBits) {
        setEngineError(error, ErrorKind::limitExceeded, EngineModule::cff, 40);
        bitCount = byteCount = 0;
        return false;
    }
    bitCount = bits;
    byteCount = (bits + 7) / 8;
    return true;
}

void HintMask::read(CharstringStream* stream, uint32_t bits)
{
    if (!init(bits))
        return;
    for (uint32_t i = 0; i < byteCount; ++i)
        bytes[i] = uint8_t(stream->readByte());
    valid = true;
    isNew = true;
}

void HintMask::setAll(uint32_t bits)
{
    if (!init(bits))
        return;
    std::memset(bytes, 0xff, byteCount);
    if (bits & 7)
        bytes[byteCount - 1] &= uint8_t(0xff << (8 - (bits & 7)));
    valid = true;
    isNew = true;
}

} // namespace fonts
