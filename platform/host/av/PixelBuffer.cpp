#include "platform/host/av/PixelBuffer.h"

#include "platform/host/av/Time.h"

namespace platform::av {

int32_t Time::compare(const Time& a, const Time& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid() ? 0 : (a.isValid() ? -1 : 1);
    // Cross-multiplied in 128 bits so large values of different timescales compare exactly.
    const __int128 left = __int128(a.value) * b.timescale;
    const __int128 right = __int128(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

PixelBuffer::PixelBuffer(int32_t width, int32_t height)
    : width_(width), height_(height), bytesPerRow_(size_t(width) * 4), pixels_(bytesPerRow_ * size_t(height))
{
}

} // namespace platform::av
