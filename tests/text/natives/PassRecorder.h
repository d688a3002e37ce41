#pragma once

#include "display/render/Rasterizer.h"
#include "display/render/Stroker.h"

#include <memory>
#include <vector>

namespace text::testing {

// Records what the surface adds to the pass.
class PassRecorder final : public display::Rasterizer
{
public:
    void beginPass(const display::SRECT&) override {}
    void setClipRects(const display::SRECT*, int32_t) override {}
    void paint() override {}
    void buildCache(display::RColor&) override { ++built; }
    void releaseCache(display::RColor&) override {}
    void addColors(display::REdge* edges, display::RColor* colours, display::RColor*, const display::TransformStack*) override
    {
        added.push_back({edges, colours});
    }
    bool hasTarget() const override { return true; }
    std::unique_ptr<display::Stroker> newStroker(display::EdgeBuilder&, uint16_t, uint16_t) override { return nullptr; }

    struct Added
    {
        display::REdge* edges;
        display::RColor* fill;
    };
    std::vector<Added> added;
    int built = 0;
};

} // namespace text::testing
