#pragma once

#include "render/soft/filters/PlayerFilter.h"

namespace display {
class SwfReader;
}

namespace render {

// Kind 6: every pixel through a 4 x 5 matrix, in 21.11 fixed point when the matrix is small enough.
class PlayerColorMatrixFilter : public PlayerFilter {
 public:
    PlayerColorMatrixFilter();
    // The movie record (id 6): 20 floats.
    explicit PlayerColorMatrixFilter(display::SwfReader& reader);

    int32_t kind() const override { return ColorMatrix; }
    const char* scriptClassName() const override { return "skellan.filters.ColorMatrixFilter"; }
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

    // Every writer of matrix calls this.
    void prepareFixedPoint();
    bool fixedPointReady() const { return fixedPointReady_; }
    bool alphaOnly() const { return alphaOnly_; }

    // Rows red, green, blue, alpha: factors of red, green, blue, alpha, then an offset in 0-255 units.
    float matrix[20] = {};

 private:
    bool fixedPointReady_ = false;
    bool alphaOnly_ = false;
    int32_t fixed_[20] = {};
};

} // namespace render
