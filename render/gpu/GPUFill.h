#pragma once

#include <cstdint>

namespace display {
struct MATRIX;
}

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

struct GPUSolidFill : GPUFill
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
struct GPUBitmapFill : GPUFill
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

    // 16.16 a, b, c, d and twips tx, ty; the 2 x 3 matrix serves again.
    void setMatrix(const display::MATRIX& m);
    // a, b, c, d, tx, ty as floats; the 2 x 3 matrix serves again.
    void setMatrix(const float values[6]);
    // A 4 x 4 matrix (column-major) that the renderer samples projectively.
    void setTextureMatrix(const float values[16]);
};

// A gradient of up to 16 stops; its matrix maps ramp space to shape space (linear: x from 0 to 1
// across the ramp; radial: radius 1 at the last stop).
struct GPUGradientFill : GPUFill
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

    // Stops as ARGB colours; at most 16 are kept. Sets hasAlpha and the ramp's key.
    void setStops(int32_t count, const uint32_t* argb, const uint8_t* stopRatios);
    // The gradient square of 32768 twips: the ramp's unit interval from the square's corner
    // (linear) or its unit circle of radius 16384 twips, through a 16.16 matrix.
    void setMatrix(const display::MATRIX& m);
    void setSpread(int32_t value) { spread = value; }
    void setInterpolation(int32_t value);
    // Clamped to +-0.9765625: a focal point on the circle has no finite gradient.
    void setFocalRatio(float ratio);
    void updateRampHash();
};

// Interpolated fills of morph shapes. Weights are 16.16 and every value moves as
// start + ((w (end - start) + 0x8000) >> 16).
struct GPUMorphSolidFill final : GPUSolidFill
{
    GPUMorphSolidFill(uint32_t startArgb, uint32_t endArgb);
    void setRatio(float ratio) override;

    uint32_t startColor;
    uint32_t endColor;
};

struct GPUMorphBitmapFill final : GPUBitmapFill
{
    void setRatio(float ratio) override;

    // 16.16 a, b, c, d and twips tx, ty.
    int32_t startMatrix[6] = {65536, 0, 0, 65536, 0, 0};
    int32_t endMatrix[6] = {65536, 0, 0, 65536, 0, 0};
};

struct GPUMorphGradientFill final : GPUGradientFill
{
    void setRatio(float ratio) override;

    uint8_t startRatios[16] = {};
    uint8_t endRatios[16] = {};
    uint32_t startColors[16] = {};
    uint32_t endColors[16] = {};
    int32_t startMatrix[6] = {65536, 0, 0, 65536, 0, 0};
    int32_t endMatrix[6] = {65536, 0, 0, 65536, 0, 0};
    // The first ratio always computes.
    float lastRatio = -1.0f;
    // How many times the stops and matrix were computed.
    int32_t computeCount = 0;
};

// A morph value at the 16.16 weight.
int64_t morphValue(int64_t start, int64_t end, int64_t weight);

} // namespace render
