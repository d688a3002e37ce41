#include "fonts/core/Utf16.h"

namespace fonts {

namespace {

bool isHigh(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

int32_t decodeUtf16(const uint16_t* units, int32_t* index, int32_t count)
{
    int32_t i = *index;
    if (i >= count)
        return kUtf16End;
    const uint16_t unit = units[i];
    if (!isHigh(unit) && !isLow(unit)) {
        *index = i + 1;
        return unit;
    }
    if (isHigh(unit) && i + 1 < count && isLow(units[i + 1])) {
        *index = i + 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    }
    ++i;
    while (i < count && isLow(units[i]))
        ++i;
    *index = i;
    return kUtf16Unpaired;
}

} // namespace fonts
