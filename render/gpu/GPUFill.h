#pragma once

#include <cstdint>

namespace render {

class GPUTexture;

// What paints a fill region or a stroke: its kind (0 solid, 1 bitmap, 2 gradient) and whether it
// may produce alpha below 255.
struct GPUFill
{
    enum Kind : int32_t { kSolid = 0, kBitmap = 1, kGradient = 2 };

    explicit GPUFill(Kind fillKind) : kind(fillKind) {}
    virtual ~GPUFill() = default;
    // Morphing fills move between their start and end states; others ignore it.
    virtual void setRatio(float) {}

    bool hasAlpha = false;
    Kind kind;
};

struct GPUSolidFill final : GPUFill
{
    GPUSolidFill() : GPUFill(kSolid) {}
    explicit GPUSolidFill(uint32_t argb) : GPUFill(kSolid) { setColor(argb); }

    void setColor(uint32_t argb)
    {
        color = argb;
        hasAlpha = (argb >> 24) < 255;
    }

    uint32_t color = 0xFF000000;
};

// A bitmap through a 2 x 3 matrix (bitmap pixels to shape space), or a 4 x 4 texture matrix that
// the renderer samples projectively.
struct GPUBitmapFill final : GPUFill
{
    GPUBitmapFill() : GPUFill(kBitmap) {}

    GPUTexture* texture = nullptr;
    // 1 tiles the bitmap, 0 clamps it.
    int32_t repeat = 0;
    bool smooth = false;
    bool hasTextureMatrix = false;
    bool perVertexUVT = false;
    // a, b, c, d, tx, ty.
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    float textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// A gradient of up to 16 stops; its matrix maps ramp space to shape space (linear: x from 0 to 1
// across the ramp; radial: radius 1 at the last stop).
struct GPUGradientFill final : GPUFill
{
    enum Type : int32_t { kLinear = 0, kRadial = 1, kFocal = 2 };

    GPUGradientFill() : GPUFill(kGradient) {}

    int32_t gradientType = kLinear;
    // 0 pad, 1 repeat, 2 reflect.
    int32_t spread = 0;
    // 1 interpolates in linear RGB.
    int32_t interpolation = 0;
    float focalRatio = 0;
    int32_t stopCount = 0;
    uint8_t ratios[16] = {};
    uint32_t colors[16] = {};
    // The key of the gradient's colour ramp.
    uint32_t rampHash = 0;
    float matrix[6] = {1, 0, 0, 1, 0, 0};
};

} // namespace render
