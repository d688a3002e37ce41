#pragma once

// The fixture movie drawn by the software rasterizer into a surface of its own.

#include "ObservedRasterizer.h"
#include "tests/display/render/RenderMovie.h"

namespace displaytest {

struct WatchedRasterizer {
    ObservedRasterizer rasterizer;
};

// The rasterizer comes first and goes last: the objects' fills are released through it.
struct RenderStage : WatchedRasterizer, MovieStage {
    explicit RenderStage(int version = 10) : MovieStage(version, &rasterizer) { rasterizer.attach(list().pixelScale()); }

    const ObservedRasterizer::AddedColors* addedFor(const display::SObject* object) const
    {
        for (const auto& added : rasterizer.added) {
            if (added.edges && added.edges == object->edges)
                return &added;
        }
        return nullptr;
    }
};

} // namespace displaytest
