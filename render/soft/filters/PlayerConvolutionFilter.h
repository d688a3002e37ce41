#pragma once

#include "render/soft/filters/PlayerFilter.h"

#include <memory>

namespace display {
class SwfReader;
}

namespace render {

// Kind 5: each pixel becomes a weighted sum of its neighbourhood, on un-premultiplied colour.
class PlayerConvolutionFilter : public PlayerFilter {
 public:
    // Matrices beyond this many cells are refused (a script error for the caller).
    static constexpr int64_t maxCells = 255 * 255;

    PlayerConvolutionFilter() = default;
    // The movie record (id 5).
    explicit PlayerConvolutionFilter(display::SwfReader& reader);

    int32_t kind() const override { return Convolution; }
    const char* scriptClassName() const override { return "skellan.filters.ConvolutionFilter"; }
    void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                    int32_t unitsPerPixel, const Scale& scale) const override;
    bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
               const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
               const RasterServices* services) override;
    bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                   const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                   void* extra, const display::SRECT* originBand) override;
    std::unique_ptr<PlayerFilter> clone() const override;
    bool equals(const PlayerFilter& other) const override;

    // Sets the dimensions; a larger cell count gets a new array keeping the old cells at their flat index.
    // False, changing nothing, when a dimension is negative or the cells would exceed maxCells.
    bool resizeMatrix(int32_t columns, int32_t rows);
    int32_t cellCount() const { return cellCount_; }
    float* matrix() { return matrix_.get(); }
    const float* matrix() const { return matrix_.get(); }

    int32_t matrixX = 0;
    int32_t matrixY = 0;
    float divisor = 1.0f;
    float bias = 0.0f;
    bool preserveAlpha = true;
    bool clamp = true;
    // Straight ARGB of pixels outside the source.
    uint32_t color = 0;

 private:
    std::unique_ptr<float[]> matrix_;
    int32_t cellCount_ = 0;
};

} // namespace render
