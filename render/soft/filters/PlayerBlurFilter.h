#pragma once

#include "render/soft/filters/PlayerFilter.h"

namespace display {
class SwfReader;
}

namespace render {

// Kind 1: repeated box passes along x, then along y, over premultiplied pixels.
class PlayerBlurFilter : public PlayerFilter {
 public:
    PlayerBlurFilter() = default;
    // The movie record (id 1): 16.16 amounts, then the pass count in five bits.
    explicit PlayerBlurFilter(display::SwfReader& reader);

    int32_t kind() const override { return Blur; }
    const char* scriptClassName() const override { return "skellan.filters.BlurFilter"; }
    void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                    int32_t unitsPerPixel, const Scale& scale) const override;
    // A region grown over the whole destination is blurred there in place; any other through a temporary
    // surface, so that the destination is written only once the blur has succeeded.
    bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
               const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
               const RasterServices* services) override;
    bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                   const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                   void* extra, const display::SRECT* originBand) override;
    std::unique_ptr<PlayerFilter> clone() const override;
    bool equals(const PlayerFilter& other) const override;

    // Blurs one source region into the destination at a point; false when the scratch cannot be had.
    bool blurRegion(BitmapSurface& source, const display::SRECT& sourceRect, BitmapSurface& destination,
                    display::SPOINT destinationPoint, const Scale& scale) const;
    // Blurs rect of the surface where it lies. splitBands spreads the rows over idle threads, each band
    // blurring only its own rows; apply never splits. False when the surface does not lock.
    bool blurInPlace(BitmapSurface& surface, const display::SRECT& rect, const Scale& scale, bool splitBands,
                     const RasterServices* services);
    // Whether apply blurs in the destination itself: the grown destination region covers it, and the
    // content is older than version 10 or the amounts fit the region and its rows would not be banded.
    bool blursInPlace(const display::SRECT& grownDestination, const display::SRECT& destinationBounds,
                      const display::SRECT& sourceRect, const Scale& scale, const RasterServices* services) const;
    // Pixels the blur reaches on each side, for bounds.
    static int32_t boundsRadius(double blur, double scale, int32_t quality);

    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;

 private:
    bool blurRegion(BitmapSurface& source, const display::SRECT& sourceRect, BitmapSurface& destination,
                    display::SPOINT destinationPoint, const Scale& scale, bool takeLocks) const;
};

} // namespace render
