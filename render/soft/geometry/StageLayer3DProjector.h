#pragma once

#include "display/Layer3DProjector.h"

namespace render {

// The display tree's view of 3-D layers through the rasterizer's projection maths.
class StageLayer3DProjector final : public display::Layer3DProjector {
public:
    static const StageLayer3DProjector& instance();

    display::SRECT deviceBounds(const display::SObject& object, const display::SRECT& content,
                                const display::DrawSpace* draw) const override;
    bool localPoint(const display::SObject& object, display::SPOINT device, display::SPOINT& local) const override;
    bool devicePoint(const display::SObject& object, display::SPOINT local, display::SPOINT& device,
                     const display::DrawSpace* draw) const override;
};

} // namespace render
