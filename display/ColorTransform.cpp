#include "display/ColorTransform.h"

namespace display {

namespace {

int16_t low16(int32_t v)
{
    return int16_t(uint16_t(uint32_t(v)));
}

uint16_t clampLane(int32_t v)
{
    const uint16_t lane = uint16_t(uint32_t(v));
    if (!(lane & 0xff00))
        return lane;
    return int16_t(lane) > 0 ? 255 : 0;
}

} // namespace

bool ColorTransform::isAlphaMultiplyOnly() const
{
    return uint16_t(multiplier[Alpha]) <= 256 && multiplier[Red] == 256 && multiplier[Green] == 256 && multiplier[Blue] == 256 &&
           offset[Alpha] == 0 && offset[Red] == 0 && offset[Green] == 0 && offset[Blue] == 0;
}

void ColorTransform::updateFlags()
{
    flags = 0;
    for (int i = 0; i < 4; ++i) {
        if (uint16_t(multiplier[i]) != 256)
            flags = HasMultipliers;
    }
    for (int i = 0; i < 4; ++i) {
        if (offset[i] != 0)
            flags |= HasOffsets;
    }
}

void ColorTransform::concat(const ColorTransform& other)
{
    if (other.flags == 0)
        return;
    if (flags == 0) {
        *this = other;
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const int32_t m = multiplier[i];
        offset[i] = low16(offset[i] + ((m * other.offset[i]) >> 8));
        multiplier[i] = low16((m * other.multiplier[i]) >> 8);
    }
    updateFlags();
}

ColorTransform ColorTransform::concatInto(const ColorTransform& after, const ColorTransform& before)
{
    if (before.isIdentity())
        return after;
    if (after.isIdentity())
        return before;
    ColorTransform out;
    for (int i = 0; i < 4; ++i) {
        out.offset[i] = low16(after.offset[i] + ((after.multiplier[i] * before.offset[i]) >> 8));
        out.multiplier[i] = low16((after.multiplier[i] * before.multiplier[i]) >> 8);
    }
    out.updateFlags();
    return out;
}

void ColorTransform::applyToLanes(uint16_t* lanes, int count) const
{
    if (flags == 0)
        return;
    // Lane 0 blue, 1 green, 2 red, 3 alpha.
    static constexpr int channelOfLane[4] = {Blue, Green, Red, Alpha};
    for (int group = 0; group < count; ++group) {
        for (int lane = 0; lane < 4; ++lane) {
            uint16_t& v = lanes[group * 4 + lane];
            const int channel = channelOfLane[lane];
            if (flags & HasMultipliers)
                v = clampLane(offset[channel] + ((multiplier[channel] * int32_t(v)) >> 8));
            else
                v = clampLane(offset[channel] + int32_t(v));
        }
    }
}

} // namespace display
