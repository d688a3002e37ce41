#pragma once

// A 1024 x 768 software stage for benchmarks that render through a display list.
#include "display/RenderRoot.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterContext.h"

#include <cstdint>

namespace benchstage {

constexpr int32_t kWidth = 1024, kHeight = 768;

struct StageTarget : display::RenderTarget {
    bool usable() const override { return true; }
    int32_t width() const override { return kWidth; }
    int32_t height() const override { return kHeight; }
};

struct SoftwareStage {
    render::RasterContext rasterizer{render::RasterServices{}};
    render::BitmapSurface surface{render::FormatAlpha32, kWidth, kHeight};
};

} // namespace benchstage
