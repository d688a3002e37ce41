#pragma once

#include "render/soft/filters/ShadowFamilyFilter.h"

#include <cstdint>

namespace render {

// Gradient glow (kind 4) and gradient bevel (kind 7): the sampled value picks a colour of a ramp built from
// up to 16 stops.
class PlayerGradientFilter : public ShadowFamilyFilter {
 public:
    explicit PlayerGradientFilter(bool twoSided);
    // The movie record of id 4 or 7.
    PlayerGradientFilter(bool twoSided, display::SwfReader& reader);

    int32_t kind() const override { return twoSided ? GradientBevel : GradientGlow; }
    const char* scriptClassName() const override;
    std::unique_ptr<PlayerFilter> clone() const override;
    bool equals(const PlayerFilter& other) const override;

    // Every writer of the stops calls this.
    void rebuildRamp();

    uint8_t stopCount = 0;
    uint8_t ratios[16] = {};
    // Straight ARGB with the stop's alpha in the top byte.
    uint32_t colors[16] = {};
    // Premultiplied, entry i the colour at ratio i.
    uint32_t ramp[257] = {};

 protected:
    uint32_t effectColor(int32_t v, uint32_t c1, uint32_t c2) const override;
};

} // namespace render
