#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::cg {

// CGBitmapContext over pixels the caller owns, in the byte orders the runtime uses: bitmap info
// 8198 (B, G, R, X: skip-first alpha, 32-bit little endian), 8194 (premultiplied B, G, R, A) and
// 4102 (x1R5G5B5, 16-bit little endian). User space has y up; the first row in memory is the top.
// Fills and strokes cover the pixels whose centres the transformed rectangle contains (its
// bounding box when the CTM rotates), clipped to the clip rectangle.
class BitmapContext
{
public:
    static constexpr uint32_t kInfoBGRX = 8198;
    static constexpr uint32_t kInfoPremultipliedBGRA = 8194;
    static constexpr uint32_t kInfoX555 = 4102;

    // Null for a layout it does not know or rows too short for the width.
    static std::unique_ptr<BitmapContext> create(void* pixels, int32_t width, int32_t height, int32_t bitsPerComponent, int32_t bytesPerRow,
                                                 uint32_t bitmapInfo);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint32_t bitmapInfo() const { return info_; }

    void saveGState();
    void restoreGState();
    void translateCTM(double dx, double dy);
    void scaleCTM(double sx, double sy);
    void concatCTM(const AffineTransform& transform);
    const AffineTransform& ctm() const { return state_.ctm; }
    // Intersects the clip with the rectangle in user space.
    void clipToRect(const Rect& rect);

    // Components 0-1, not premultiplied.
    void setFillColor(double red, double green, double blue, double alpha);
    void setStrokeColor(double red, double green, double blue, double alpha);
    void fillRect(const Rect& rect);
    // A one-pixel outline just inside the rectangle.
    void strokeRect(const Rect& rect);

private:
    struct Colour
    {
        double red = 0, green = 0, blue = 0, alpha = 1;
    };
    struct State
    {
        AffineTransform ctm;
        // Device pixels, x min, y min (from the top), x max, y max.
        int32_t clip[4];
        Colour fill;
        Colour stroke;
    };

    BitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow, uint32_t info);
    // Device pixel box (top-down rows) of a user-space rectangle, clipped.
    bool deviceBox(const Rect& rect, int32_t box[4]) const;
    void paintBox(const int32_t box[4], const Colour& colour);
    void blendPixel(uint8_t* pixel, const Colour& colour);

    uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    int32_t bytesPerRow_;
    uint32_t info_;
    State state_;
    std::vector<State> saved_;
};

} // namespace platform::cg
