#include "render/gpu/GPUFill.h"

#include "display/Geometry.h"
#include "render/gpu/GPULineStyle.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

display::MATRIX fixedMatrix(const int32_t values[6])
{
    display::MATRIX m;
    m.a = values[0], m.b = values[1], m.c = values[2], m.d = values[3], m.tx = values[4], m.ty = values[5];
    return m;
}

// The 16.16 weight of a ratio in [0, 1], truncated.
int64_t truncatedWeight(float ratio)
{
    return int64_t(std::trunc(double(ratio) * 65536.0));
}

void morphMatrix(const int32_t start[6], const int32_t end[6], int64_t weight, int32_t out[6])
{
    for (int32_t i = 0; i < 6; ++i)
        out[i] = int32_t(morphValue(start[i], end[i], weight));
}

uint32_t morphColor(uint32_t start, uint32_t end, int64_t weight)
{
    uint32_t argb = 0;
    for (int32_t shift = 0; shift < 32; shift += 8)
        argb |= (uint32_t(morphValue(start >> shift & 0xFF, end >> shift & 0xFF, weight)) & 0xFF) << shift;
    return argb;
}

} // namespace

int64_t morphValue(int64_t start, int64_t end, int64_t weight)
{
    return start + ((weight * (end - start) + 0x8000) >> 16);
}

void GPUBitmapFill::setMatrix(const display::MATRIX& m)
{
    const std::array<float, 6> values = display::MATRIX::toFloats(m);
    std::copy(values.begin(), values.end(), matrix);
    hasTextureMatrix = false;
}

void GPUBitmapFill::setMatrix(const float values[6])
{
    std::copy(values, values + 6, matrix);
    hasTextureMatrix = false;
}

void GPUBitmapFill::setTextureMatrix(const float values[16])
{
    std::copy(values, values + 16, textureMatrix);
    hasTextureMatrix = true;
}

void GPUGradientFill::setInterpolation(int32_t value)
{
    interpolation = value;
    updateRampHash();
}

void GPUGradientFill::setFocalRatio(float ratio)
{
    constexpr float kMaxFocalRatio = 0.9765625f;
    focalRatio = std::clamp(ratio, -kMaxFocalRatio, kMaxFocalRatio);
}

void GPUGradientFill::setStops(int32_t count, const uint32_t* argb, const uint8_t* stopRatios)
{
    stopCount = std::clamp(count, 0, 16);
    hasAlpha = false;
    for (int32_t i = 0; i < stopCount; ++i) {
        colors[i] = argb[i];
        ratios[i] = stopRatios[i];
        hasAlpha = hasAlpha || (argb[i] >> 24) < 255;
    }
    updateRampHash();
}

void GPUGradientFill::updateRampHash()
{
    uint32_t h = uint32_t(stopCount) ^ uint32_t(gradientType) << 4 ^ uint32_t(interpolation) << 6;
    for (int32_t i = 0; i < stopCount; ++i)
        h ^= std::rotr(colors[i], i);
    h ^= h >> 16;
    h ^= (h >> 8) & 0xFF;
    rampHash = h;
}

void GPUGradientFill::setMatrix(const display::MATRIX& m)
{
    const bool linear = gradientType == kLinear;
    const float span = linear ? 32768.0f : 16384.0f;
    const auto [a, b, c, d, tx, ty] = display::MATRIX::toFloats(m);
    const float values[6] = {a * span, b * span, c * span, d * span, tx, ty};
    std::copy(values, values + 6, matrix);
    if (linear) {
        matrix[4] -= (a + c) * 16384.0f;
        matrix[5] -= (b + d) * 16384.0f;
    }
}

GPUMorphSolidFill::GPUMorphSolidFill(uint32_t startArgb, uint32_t endArgb) : GPUSolidFill(startArgb), startColor(startArgb), endColor(endArgb)
{
}

void GPUMorphSolidFill::setRatio(float ratio)
{
    setColor(morphColor(startColor, endColor, std::llround(double(ratio) * 65536.0)));
}

void GPUMorphBitmapFill::setRatio(float ratio)
{
    int32_t values[6];
    morphMatrix(startMatrix, endMatrix, truncatedWeight(ratio), values);
    setMatrix(fixedMatrix(values));
}

void GPUMorphGradientFill::setRatio(float ratio)
{
    if (ratio == lastRatio)
        return;
    lastRatio = ratio;
    ++computeCount;
    const int64_t weight = truncatedWeight(ratio);
    uint32_t argb[16];
    uint8_t stopRatios[16];
    for (int32_t i = 0; i < stopCount; ++i) {
        argb[i] = morphColor(startColors[i], endColors[i], weight);
        stopRatios[i] = uint8_t(morphValue(startRatios[i], endRatios[i], weight));
    }
    setStops(stopCount, argb, stopRatios);
    int32_t values[6];
    morphMatrix(startMatrix, endMatrix, weight, values);
    setMatrix(fixedMatrix(values));
}

void GPUMorphLineStyle::setRatio(float ratio)
{
    width = float(morphValue(startWidth, endWidth, truncatedWeight(ratio)) & 0xFFFF);
    if (fill)
        fill->setRatio(ratio);
}

} // namespace render
