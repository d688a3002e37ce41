#pragma once

#include "render/soft/filters/PlayerFilter.h"

#include <string_view>

namespace render {

class PlayerBitmapData;

// Kind 8: every pixel moves by an offset read from two channels of a map bitmap (128 = no movement),
// sampled bilinearly at an 8-bit fraction; positions outside the source wrap, clamp, stay, or take a colour.
class PlayerDisplacementMapFilter : public PlayerFilter {
 public:
    enum Mode : int32_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

    PlayerDisplacementMapFilter() = default;
    ~PlayerDisplacementMapFilter() override;

    int32_t kind() const override { return DisplacementMap; }
    const char* scriptClassName() const override { return "skellan.filters.DisplacementMapFilter"; }
    void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                    int32_t unitsPerPixel, const Scale& scale) const override;
    // Renders into a temporary surface and copies it to the destination only once every step succeeded.
    bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
               const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
               const RasterServices* services) override;
    // extra is the map surface, originBand the map band.
    bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                   const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                   void* extra, const display::SRECT* originBand) override;
    std::unique_ptr<PlayerFilter> clone() const override;
    bool equals(const PlayerFilter& other) const override;

    // The filter becomes one of the bitmap's users (null releases the map).
    void setMapBitmap(PlayerBitmapData* bitmap);
    PlayerBitmapData* mapBitmap() const { return mapBitmap_; }
    // The largest distance from 128 of the selected channels over the whole map.
    void scanMaxDisplacement() const;
    // Every writer of componentX or componentY calls this: the maxima are scanned again when needed.
    void componentsChanged() { maximaComputed_ = false; }
    int32_t maxX() const { return maxX_; }
    int32_t maxY() const { return maxY_; }

    static int32_t parseDisplacementMode(std::string_view name);
    static const char* displacementModeName(int32_t mode);

    int32_t mapPointX = 0;
    int32_t mapPointY = 0;
    // 1 red, 2 green, 4 blue, 8 alpha; anything else gives no offset.
    int32_t componentX = 0;
    int32_t componentY = 0;
    float scaleX = 0;
    float scaleY = 0;
    int32_t mode = Wrap;
    uint32_t color = 0;

 private:
    // The four source pixels at (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) under the mode.
    void fetchDisplacementQuad(BitmapSurface& source, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t out[4]) const;

    PlayerBitmapData* mapBitmap_ = nullptr;
    uint32_t premultipliedColor_ = 0;
    mutable int32_t maxX_ = 0;
    mutable int32_t maxY_ = 0;
    mutable bool maximaComputed_ = false;
};

} // namespace render
