#include "render/gpu/GradientRamp.h"

#include "render/gpu/GLRenderer.h"
#include "render/gpu/RendererTexture.h"
#include "render/gpu/TransformArgb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

constexpr int kShift[4] = {24, 16, 8, 0};

bool active(const display::ColorTransform* transform)
{
    return transform && !transform->isIdentity();
}

uint32_t toLinear(uint32_t value)
{
    const double x = value / 255.0;
    const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    return uint32_t(linear * 255.0);
}

uint32_t toSrgb(uint32_t value)
{
    const double x = value / 255.0;
    const double srgb = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return uint32_t(srgb * 255.0);
}

// Red, green and blue of an ARGB colour through a transfer function.
uint32_t mapColorChannels(uint32_t argb, uint32_t (*transfer)(uint32_t))
{
    uint32_t result = argb & 0xFF000000;
    for (int channel = 1; channel < 4; ++channel)
        result |= transfer(argb >> kShift[channel] & 0xFF) << kShift[channel];
    return result;
}

} // namespace

GradientRamp::GradientRamp(const GPUGradientFill& gradient, const display::ColorTransform* transform)
{
    reset(gradient, transform);
}

void GradientRamp::reset(const GPUGradientFill& gradient, const display::ColorTransform* transform)
{
    stops_ = gradient;
    transformed_ = active(transform);
    transform_ = transformed_ ? *transform : display::ColorTransform();
    home_ = slot(gradient, transform);
    needsUpload_ = true;
}

GradientRamp::~GradientRamp() = default;

uint32_t GradientRamp::slot(const GPUGradientFill& gradient, const display::ColorTransform* transform)
{
    uint32_t h = gradient.rampHash;
    if (active(transform)) {
        uint32_t words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = uint32_t(uint16_t(transform->multiplier[i])) | uint32_t(uint16_t(transform->offset[i])) << 16;
        uint32_t t = words[0] ^ (words[1] << 2) ^ (words[2] << 4) ^ (words[3] << 8);
        t ^= t >> 16;
        h = (t ^ gradient.rampHash ^ ((t >> 8) & 0xFF)) & 0xFFFF;
    }
    return h & (kSlots - 1);
}

bool GradientRamp::matches(const GPUGradientFill& gradient, const display::ColorTransform* transform) const
{
    if (active(transform) != transformed_ || (transformed_ && !(transform_ == *transform)))
        return false;
    if (gradient.stopCount != stops_.stopCount || gradient.interpolation != stops_.interpolation)
        return false;
    const size_t count = size_t(std::clamp(gradient.stopCount, 0, 16));
    return std::memcmp(gradient.ratios, stops_.ratios, count) == 0 && std::memcmp(gradient.colors, stops_.colors, count * 4) == 0;
}

void GradientRamp::buildColors(const GPUGradientFill& gradient, const display::ColorTransform* transform, uint8_t out[kWidth * 4])
{
    const int32_t count = std::clamp(gradient.stopCount, 0, 16);
    if (count == 0) {
        std::memset(out, 0, kWidth * 4);
        return;
    }
    const bool linearRgb = gradient.interpolation == 1;
    uint32_t colors[16];
    for (int32_t i = 0; i < count; ++i) {
        colors[i] = active(transform) ? transformArgb(gradient.colors[i], *transform) : gradient.colors[i];
        if (linearRgb)
            colors[i] = mapColorChannels(colors[i], toLinear);
    }
    int32_t stop = 0;
    for (int32_t j = 0; j < kWidth; ++j) {
        while (stop < count && gradient.ratios[stop] < j)
            ++stop;
        uint32_t color;
        if (stop == 0)
            color = colors[0];
        else if (stop == count)
            color = colors[count - 1];
        else {
            const int32_t r1 = gradient.ratios[stop - 1], r2 = gradient.ratios[stop];
            const uint32_t c1 = colors[stop - 1], c2 = colors[stop];
            if (r1 == r2 || c1 == c2) {
                color = c2;
            } else {
                const int64_t scale = 0x10000 / (r2 - r1);
                color = 0;
                for (int channel = 0; channel < 4; ++channel) {
                    const int64_t a = c1 >> kShift[channel] & 0xFF, b = c2 >> kShift[channel] & 0xFF;
                    const int64_t mixed = ((b * (j - r1) + a * (r2 - j)) * scale + 0x8000) >> 16;
                    color |= uint32_t(std::clamp<int64_t>(mixed, 0, 255)) << kShift[channel];
                }
            }
        }
        if (linearRgb)
            color = mapColorChannels(color, toSrgb);
        const uint32_t alpha = color >> 24;
        out[j * 4] = uint8_t((color >> 16 & 0xFF) * alpha >> 8);
        out[j * 4 + 1] = uint8_t((color >> 8 & 0xFF) * alpha >> 8);
        out[j * 4 + 2] = uint8_t((color & 0xFF) * alpha >> 8);
        out[j * 4 + 3] = uint8_t(alpha);
    }
}

bool GradientRamp::bind(GLRenderer& renderer, int32_t unit)
{
    if (!texture_)
        texture_ = renderer.createTexture(nullptr);
    if (!texture_->isValid()) {
        if (!texture_->allocate(kWidth, 1, 15))
            return false;
        needsUpload_ = true;
    }
    if (needsUpload_) {
        uint8_t colors[kWidth * 4];
        buildColors(stops_, transformed_ ? &transform_ : nullptr, colors);
        if (!texture_->upload(0, 0, kWidth, 1, colors, kWidth * 4, 15))
            return false;
        needsUpload_ = false;
    }
    return texture_->bind(unit, 2);
}

} // namespace render
