#include "vm/exec/TRandomFast.h"

#include "vm/core/VMPlatform.h"

namespace vm {

void TRandomFast::seed()
{
    state = uint32_t(platformGetTicks());
    feedbackMask = 0x48000000u;
    range = 0x7fffffffu;
}

int32_t TRandomFast::next()
{
    if (state == 0)
        seed();
    uint32_t b = state >> 1;
    if (state & 1)
        b ^= feedbackMask;
    state = b;
    // Wrapping 32-bit arithmetic; the subtraction binds before the XOR, and
    // right shifts of c are arithmetic.
    uint32_t c = (b * 71u) ^ ((b * 581632u) - ((b * 71u) >> 21));
    c += ((c * c * 15731u + 789221u) * c + 1376312589u) & 0x7fffffffu;
    uint32_t shiftedRight = uint32_t(int32_t(c) >> 21);
    return int32_t(((c ^ (c << 13)) - shiftedRight) & 0x7fffffffu);
}

int32_t TRandomFast::nextBelow(int32_t n)
{
    if (n < 1)
        return 0;
    return next() % n;
}

double TRandomFast::nextDouble()
{
    return double(next()) * (1.0 / 2147483648.0);
}

} // namespace vm
