#include "render/soft/filters/PlayerGradientFilter.h"

#include "display/SwfReader.h"
#include "render/soft/raster/GradientFill.h"

#include <algorithm>
#include <cstring>

namespace render {

PlayerGradientFilter::PlayerGradientFilter(bool twoSided)
    : ShadowFamilyFilter(twoSided ? GradientBevel : GradientGlow, true)
{
}

PlayerGradientFilter::PlayerGradientFilter(bool twoSided, display::SwfReader& reader) : PlayerGradientFilter(twoSided)
{
    const int32_t declared = reader.error() ? 0 : reader.readU8();
    if (reader.error())
        return;
    stopCount = uint8_t(std::min(declared, 16));
    for (int32_t i = 0; i < declared; ++i) {
        const uint32_t colour = reader.readColor(true);
        if (i < 16)
            colors[i] = colour;
    }
    for (int32_t i = 0; i < declared; ++i) {
        const uint8_t ratio = reader.readU8();
        if (i < 16)
            ratios[i] = ratio;
    }
    rebuildRamp();
    readTail(reader, true, true);
}

const char* PlayerGradientFilter::scriptClassName() const
{
    return twoSided ? "skellan.filters.GradientBevelFilter" : "skellan.filters.GradientGlowFilter";
}

void PlayerGradientFilter::rebuildRamp()
{
    if (stopCount == 0) {
        std::fill(std::begin(ramp), std::end(ramp), 0u);
        return;
    }
    GradientStops stops;
    stops.count = std::min<uint8_t>(stopCount, 16);
    std::copy(ratios, ratios + stops.count, stops.ratios);
    std::copy(colors, colors + stops.count, stops.colours);
    buildRamp(stops, ramp, 0);
}

uint32_t PlayerGradientFilter::effectColor(int32_t v, uint32_t, uint32_t) const
{
    int64_t index = (int64_t(v) * strength) >> 8;
    if (twoSided)
        index = (index + 256) / 2;
    return ramp[std::clamp<int64_t>(index, 0, 255)];
}

std::unique_ptr<PlayerFilter> PlayerGradientFilter::clone() const
{
    auto copy = std::make_unique<PlayerGradientFilter>(twoSided);
    copyHeadTo(*copy);
    copy->stopCount = stopCount;
    std::memcpy(copy->ratios, ratios, sizeof ratios);
    std::memcpy(copy->colors, colors, sizeof colors);
    std::memcpy(copy->ramp, ramp, sizeof ramp);
    return copy;
}

bool PlayerGradientFilter::equals(const PlayerFilter& other) const
{
    if (other.kind() != kind())
        return false;
    const auto& gradient = static_cast<const PlayerGradientFilter&>(other);
    if (!headEquals(gradient) || gradient.stopCount != stopCount)
        return false;
    for (int32_t i = 0; i < std::min<int32_t>(stopCount, 16); ++i)
        if (gradient.ratios[i] != ratios[i] || gradient.colors[i] != colors[i])
            return false;
    return true;
}

} // namespace render
