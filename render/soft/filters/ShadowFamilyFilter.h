#pragma once

#include "render/soft/filters/PlayerFilter.h"

namespace display {
class SwfReader;
}

namespace render {

// Drop shadow (kind 0), glow (2) and bevel (3), and the head of the gradient kinds: an 8-bit plane of the
// source's alpha is blurred, sampled at an offset (or two opposite offsets for bevels), mapped to a colour
// and composited with the source by the inner, knockout, source and on-top flags.
class ShadowFamilyFilter : public PlayerFilter {
 public:
    // The defaults of kind DropShadow, Glow or Bevel.
    explicit ShadowFamilyFilter(Kind kind);
    // The movie record of the kind (ids 0, 2, 3).
    ShadowFamilyFilter(Kind kind, display::SwfReader& reader);

    int32_t kind() const override { return kind_; }
    const char* scriptClassName() const override;
    void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                    int32_t unitsPerPixel, const Scale& scale) const override;
    // Renders into a temporary surface and copies it to the destination only when every band succeeded.
    bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
               const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
               const RasterServices* services) override;
    bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                   const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                   void* extra, const display::SRECT* originBand) override;
    std::unique_ptr<PlayerFilter> clone() const override;
    bool equals(const PlayerFilter& other) const override;

    uint32_t color = 0xFF000000;
    uint32_t secondColor = 0xFF000000;
    double blurX = 4.0;
    double blurY = 4.0;
    int32_t quality = 1;
    int32_t strength = 256;
    double angle = 0.785398163;
    double distance = 4.0;
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true;
    bool twoSided = false;
    bool onTop = false;

 protected:
    // The gradient kinds: kind follows twoSided.
    ShadowFamilyFilter(Kind kind, bool gradient);
    void readTail(display::SwfReader& reader, bool withOffset, bool withOnTop);
    void copyHeadTo(ShadowFamilyFilter& other) const;
    bool headEquals(const ShadowFamilyFilter& other) const;
    // Premultiplied effect colour of a sampled value v (-255..255).
    virtual uint32_t effectColor(int32_t v, uint32_t c1, uint32_t c2) const;
    bool isSolidKind() const { return kind_ == DropShadow || kind_ == Glow; }

    Kind kind_;

 private:
    struct Offset {
        int32_t ix, iy, fx, fy;
    };
    Offset offset(const Scale& scale) const;
    void radii(const Scale& scale, int32_t& rx, int32_t& ry) const;
};

} // namespace render
