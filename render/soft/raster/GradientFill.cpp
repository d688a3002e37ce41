#include "render/soft/raster/GradientFill.h"

#include "display/ColorTransform.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {


// The standard 8 × 8 ordered-dither matrix.
constexpr uint8_t bayer8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

uint8_t toLinearByte(uint8_t c)
{
    return uint8_t(linearFromSrgb(float(c) / 255.0f) * 255.0f);
}

uint8_t fromLinearByte(int32_t c)
{
    return uint8_t(std::clamp(int32_t(srgbFromLinear(float(c) / 255.0f) * 255.0f), 0, 255));
}

// Straight-alpha channels B, G, R, A of a stop colour, linearised when asked.
void stopChannels(uint32_t colour, bool linear, int32_t out[4])
{
    uint8_t ch[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
    for (int i = 0; i < 4; ++i)
        out[i] = (linear && i < 3) ? toLinearByte(ch[i]) : ch[i];
}

// Entry i of the ramp by the stops, channel by channel, integer or float interpolation.
template <typename T>
void interpolate(const GradientStops& stops, int32_t i, bool linear, T out[4])
{
    int32_t n = std::max<int32_t>(stops.count, 1);
    int32_t c0[4];
    stopChannels(stops.colours[0], linear, c0);
    if (i <= stops.ratios[0]) {
        for (int k = 0; k < 4; ++k)
            out[k] = T(c0[k]);
        return;
    }
    for (int32_t s = 0; s + 1 < n; ++s) {
        int32_t r0 = stops.ratios[s];
        int32_t r1 = stops.ratios[s + 1];
        if (i > r0 && i <= r1) {
            int32_t a[4], b[4];
            stopChannels(stops.colours[s], linear, a);
            stopChannels(stops.colours[s + 1], linear, b);
            int32_t span = r1 - r0;
            for (int k = 0; k < 4; ++k) {
                if (span < 1)
                    out[k] = T(a[k]);
                else if constexpr (std::is_integral_v<T>)
                    out[k] = T((a[k] * (r1 - i) + b[k] * (i - r0)) / span);
                else
                    out[k] = T((float(a[k]) * float(r1 - i) + float(b[k]) * float(i - r0)) / float(span));
            }
            return;
        }
    }
    int32_t last[4];
    stopChannels(stops.colours[n - 1], linear, last);
    for (int k = 0; k < 4; ++k)
        out[k] = T(last[k]);
}

int32_t isqrtFloor(uint32_t v)
{
    auto r = uint32_t(std::sqrt(double(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return int32_t(r);
}

double focalPosition(const GradientData& data, double x, double y)
{
    double f = data.gradType == gradFocal ? data.focalRatio() : 0.0;
    double c = 1.0 / (1.0 - f * f);
    double w = c * f * (x - f);
    double xf = x - f;
    return w + std::sqrt(c * (xf * xf + y * y) + w * w);
}

double spreadPosition(double s, uint8_t spread)
{
    if (!(s == s))
        return 0.0;
    switch (spread) {
    case spreadRepeat:
        return s - std::floor(s);
    case spreadReflect: {
        double b = std::fabs(s);
        double whole = std::floor(b);
        double u = b - whole;
        return std::fmod(whole, 2.0) != 0.0 ? 1.0 - u : u;
    }
    default:
        return std::clamp(s, 0.0, 1.0);
    }
}

LanePixel floatColourAt(const GradientData& data, int32_t gx, int32_t gy, int32_t x, int32_t y)
{
    double s;
    if (data.gradType == gradLinear)
        s = double(gx) * std::ldexp(1.0, -23) + 0.5;
    else
        s = focalPosition(data, double(gx) * std::ldexp(1.0, -22), double(gy) * std::ldexp(1.0, -22));
    s = spreadPosition(s, data.spread());
    double g = 256.0 * s;
    int32_t k = std::clamp(int32_t(std::floor(g)), 0, 256);
    double frac = g - k;
    int32_t k1 = std::min(k + 1, 256);
    double dither = bayer8[(y & 7) * 8 + (x & 7)] / 64.0;
    const float* c0 = data.rampFloat.data() + 4 * k;
    const float* c1 = data.rampFloat.data() + 4 * k1;
    auto channel = [&](int i) {
        return uint16_t(std::clamp(int32_t(std::floor(dither + c0[i] + frac * (c1[i] - c0[i]))), 0, 255));
    };
    // The float ramp holds R, G, B, A.
    return {channel(2), channel(1), channel(0), channel(3)};
}

// The ramp index of a linear gradient at gradient x, which crosses the ramp from -2^22 to 2^22. Pad
// ends early; the fourth spread value clamps as pad does.
template <uint8_t Spread>
int32_t linearIndexIn(int32_t gx)
{
    if constexpr (Spread == spreadPad) {
        if (gx >= 0x408000)
            return 256;
        if (gx < -0x400000)
            return 0;
    }
    return spreadIndex((gx >> 15) + 128, Spread);
}

int32_t linearIndex(const GradientData& data, int32_t gx)
{
    switch (data.spread()) {
    case spreadReflect:
        return linearIndexIn<spreadReflect>(gx);
    case spreadRepeat:
        return linearIndexIn<spreadRepeat>(gx);
    default:
        return linearIndexIn<spreadPad>(gx);
    }
}

template <uint8_t Spread, typename Put>
void linearEntries(const uint32_t* ramp, int64_t gx, int32_t stepX, int32_t n, Put put)
{
    for (int32_t i = 0; i < n; ++i, gx += stepX)
        put(i, ramp[linearIndexIn<Spread>(int32_t(std::clamp<int64_t>(gx, INT32_MIN / 2, INT32_MAX / 2)))]);
}

// Hands put(i, entry) the integer ramp entry of each pixel [x0, x1) of row y.
template <typename Put>
void rampEntries(const GradientData& data, int32_t x0, int32_t x1, int32_t y, Put put)
{
    display::SPOINT start = data.inverse.transformPoint({int32_t(int64_t(x0) * 256), int32_t(int64_t(y) * 256)});
    int64_t gx = start.x;
    int64_t gy = start.y;
    int32_t stepX = data.inverse.a >> 8;
    int32_t stepY = data.inverse.b >> 8;
    int32_t n = x1 - x0;
    auto clampCoord = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    if (data.gradType == gradLinear) {
        if (stepX == 0) {
            const uint32_t entry = data.ramp[linearIndex(data, clampCoord(gx))];
            for (int32_t i = 0; i < n; ++i)
                put(i, entry);
            return;
        }
        switch (data.spread()) {
        case spreadReflect:
            linearEntries<spreadReflect>(data.ramp, gx, stepX, n, put);
            break;
        case spreadRepeat:
            linearEntries<spreadRepeat>(data.ramp, gx, stepX, n, put);
            break;
        default:
            linearEntries<spreadPad>(data.ramp, gx, stepX, n, put);
            break;
        }
        return;
    }
    for (int32_t i = 0; i < n; ++i, gx += stepX, gy += stepY)
        put(i, data.ramp[gradientIndex(data, clampCoord(gx), clampCoord(gy))]);
}

void gradientColours(RColor& fill, int32_t x0, int32_t x1, LanePixel* out)
{
    const auto& data = *static_cast<const GradientData*>(fill.data);
    int32_t y = rasterContextOf(fill).pixelRow;
    if (data.floatRamp) {
        display::SPOINT start = data.inverse.transformPoint({int32_t(int64_t(x0) * 256), int32_t(int64_t(y) * 256)});
        int64_t gx = start.x;
        int64_t gy = start.y;
        int32_t stepX = data.inverse.a >> 8;
        int32_t stepY = data.inverse.b >> 8;
        auto clampCoord = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        for (int32_t i = 0; i < x1 - x0; ++i, gx += stepX, gy += stepY)
            out[i] = floatColourAt(data, clampCoord(gx), clampCoord(gy), x0 + i, y);
        return;
    }
    rampEntries(data, x0, x1, y, [out](int32_t i, uint32_t entry) { out[i] = LanePixel::fromPacked(entry); });
}

void gradientSpan(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    gradientColours(fill, x0, x1, buffer);
}

void gradientSpanBlend(RColor& fill, int32_t x0, int32_t x1, LanePixel* buffer)
{
    SpanBuffer colours;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        gradientColours(fill, x, end, colours);
        blendSpan(colours, buffer + (x - x0), end - x, fill.blend, false);
    }
}

void gradientDirect(RColor& fill, int32_t x0, int32_t x1, bool opaque)
{
    RasterContext& context = rasterContextOf(fill);
    const auto& data = *static_cast<const GradientData*>(fill.data);
    if (!data.floatRamp && context.format != FormatX555) {
        // Ramp entries are already the 32-bit targets' packed pixels.
        const uint32_t alphaBits = opaque ? 0xff000000u : 0;
        uint32_t* row = reinterpret_cast<uint32_t*>(context.destRow) + x0;
        rampEntries(data, x0, x1, context.pixelRow, [row, alphaBits](int32_t i, uint32_t entry) {
            const uint32_t v = entry | alphaBits;
            std::memcpy(row + i, &v, 4);
        });
        return;
    }
    SpanBuffer colours;
    for (int32_t x = x0; x < x1; x += spanChunkPixels) {
        int32_t end = std::min(x1, x + spanChunkPixels);
        gradientColours(fill, x, end, colours);
        rasterContextOf(fill).writeSpan(rasterContextOf(fill), x, end, colours, opaque ? 1 : 0);
    }
}

void gradientPixel(RColor& fill, int32_t x)
{
    const auto& data = *static_cast<const GradientData*>(fill.data);
    if (data.gradType == gradRadial && !data.floatRamp) {
        int32_t y = rasterContextOf(fill).pixelRow;
        display::SPOINT g = data.inverse.transformPoint({int32_t(int64_t(x) * 256), int32_t(int64_t(y) * 256)});
        int32_t t = std::clamp(display::pointLength(g) >> 14, 0, 256);
        fill.colour = LanePixel::fromPacked(data.ramp[t]);
        return;
    }
    gradientColours(fill, x, x + 1, &fill.colour);
}

} // namespace

double GradientData::focalRatio() const
{
    if (focal >= -250 && focal <= 250)
        return focal / 256.0;
    return focal < 0 ? -250.0 / 256.0 : 250.0 / 256.0;
}

void makeGradientStops(GradientStops& out, int32_t count, const uint8_t* ratios, const uint32_t* colours,
                       const double* alphas)
{
    out.count = uint8_t(std::clamp(count, 0, 16));
    for (int32_t i = 0; i < out.count; ++i) {
        out.ratios[i] = ratios[i];
        auto alpha = uint32_t(std::clamp(int32_t(alphas[i] / 100.0 * 255.0), 0, 255));
        out.colours[i] = (colours[i] & 0xffffff) | (alpha << 24);
    }
}

GradRampCache::GradRampCache() = default;
GradRampCache::~GradRampCache() = default;

bool GradRampCache::Key::operator<(const Key& other) const
{
    if (mode != other.mode)
        return mode < other.mode;
    if (stops.count != other.stops.count)
        return stops.count < other.stops.count;
    for (int32_t i = 0; i < stops.count; ++i) {
        if (stops.ratios[i] != other.stops.ratios[i])
            return stops.ratios[i] < other.stops.ratios[i];
        if (stops.colours[i] != other.stops.colours[i])
            return stops.colours[i] < other.stops.colours[i];
    }
    return false;
}

const uint32_t* GradRampCache::acquire(const GradientStops& stops, uint8_t mode)
{
    Key key{stops, mode};
    Entry& entry = entries_[key];
    if (!entry.ramp) {
        entry.ramp.reset(new uint32_t[257]);
        buildRamp(stops, entry.ramp.get(), mode);
    }
    ++entry.references;
    return entry.ramp.get();
}

void GradRampCache::release(const uint32_t* ramp)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.ramp.get() == ramp) {
            if (--it->second.references <= 0)
                entries_.erase(it);
            return;
        }
    }
}

void buildRamp(const GradientStops& stops, uint32_t out[257], uint8_t mode)
{
    bool linear = (mode & 3) == 1;
    for (int32_t i = 0; i <= 256; ++i) {
        int32_t c[4];
        interpolate(stops, i, linear, c);
        if (linear)
            for (int k = 0; k < 3; ++k)
                c[k] = fromLinearByte(c[k]);
        uint32_t a = uint32_t(c[3]);
        if (a == 0) {
            out[i] = 0;
            continue;
        }
        if (a < 255)
            for (int k = 0; k < 3; ++k)
                c[k] = int32_t(((a + 1) * uint32_t(c[k])) >> 8);
        out[i] = (a << 24) | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[0]);
    }
}

void buildRampFloat(const GradientStops& stops, float out[257 * 4], uint8_t mode)
{
    bool linear = (mode & 3) == 1;
    for (int32_t i = 0; i <= 256; ++i) {
        float c[4];
        interpolate(stops, i, linear, c);
        if (linear)
            for (int k = 0; k < 3; ++k)
                c[k] = srgbFromLinear(c[k] / 255.0f) * 255.0f;
        float* entry = out + 4 * i;
        if (c[3] == 0) {
            std::fill(entry, entry + 4, 0.0f);
            continue;
        }
        float scale = c[3] < 255 ? (c[3] + 1) * 0.00392156862745098f : 1.0f;
        entry[0] = c[2] * scale;
        entry[1] = c[1] * scale;
        entry[2] = c[0] * scale;
        entry[3] = c[3];
    }
}

int32_t spreadIndex(int32_t t, uint8_t spread)
{
    switch (spread) {
    case spreadReflect:
        if (t & 0x100)
            t ^= 0xff;
        return t & 0xff;
    case spreadRepeat:
        return t & 0xff;
    default:
        return std::clamp(t, 0, 256);
    }
}

int32_t gradientIndex(const GradientData& data, int32_t gx, int32_t gy)
{
    switch (data.gradType) {
    case gradLinear:
        return linearIndex(data, gx);
    case gradRadial: {
        int64_t x = gx >> 14;
        int64_t y = gy >> 14;
        return isqrtFloor(uint32_t(std::min<int64_t>(x * x + y * y, 65535)));
    }
    default: {
        double s = focalPosition(data, double(gx) * std::ldexp(1.0, -22), double(gy) * std::ldexp(1.0, -22));
        return spreadIndex(roundToInt(s * 256.0), data.spread());
    }
    }
}

void setGradientFill(RColor& fill, const display::ColorTransform* transform, bool linear, uint8_t gradFlags,
                     int32_t focal9, const display::MATRIX& matrix, const GradientStops& stops)
{
    fill.colour = {0, 0, 255, 255};
    setKind(fill, RColor::kindGradient);
    auto& data = *static_cast<GradientData*>(fill.data);
    data.gradFlags = gradFlags;
    int32_t focal = focal9 & 0x1ff;
    data.focal = int16_t(focal >= 256 ? focal - 512 : focal);
    uint8_t spread = gradFlags & 0x0c;
    if (data.focal != 0 || (!linear && spread != spreadPad))
        data.gradType = gradFocal;
    else
        data.gradType = linear ? gradLinear : gradRadial;
    data.ramp = nullptr;
    data.rampFloat.clear();
    data.matrix = matrix;
    data.stops = stops;
    data.stops.count = uint8_t(std::min<int32_t>(stops.count, 16));
    bool translucent = false;
    for (int32_t i = 0; i < data.stops.count; ++i) {
        if (transform && transform->flags != 0) {
            uint32_t c = data.stops.colours[i];
            uint16_t lanes[4] = {uint16_t(c & 0xff), uint16_t((c >> 8) & 0xff), uint16_t((c >> 16) & 0xff),
                                 uint16_t(c >> 24)};
            transform->applyToLanes(lanes, 1);
            data.stops.colours[i] = (uint32_t(lanes[3]) << 24) | (uint32_t(lanes[2]) << 16) |
                                    (uint32_t(lanes[1]) << 8) | lanes[0];
        }
        translucent |= (data.stops.colours[i] >> 24) != 255;
    }
    fill.blend = translucent ? 1 : 0;
}

bool prepareGradientFill(RColor& fill, RasterContext& context)
{
    auto& data = *static_cast<GradientData*>(fill.data);
    if (data.stops.count == 0)
        return false;
    data.ramp = context.rampCache().acquire(data.stops, data.gradFlags & 3);
    if (!data.ramp)
        return false;
    data.floatRamp = context.factor >= 8;
    if (data.floatRamp) {
        data.rampFloat.assign(257 * 4, 0.0f);
        buildRampFloat(data.stops, data.rampFloat.data(), data.gradFlags & 3);
    }
    fill.directProc = gradientDirect;
    fill.spanProc = fill.blend != 0 ? gradientSpanBlend : gradientSpan;
    fill.pixelProc = gradientPixel;
    return true;
}

void releaseGradientFill(RColor& fill)
{
    auto& data = *static_cast<GradientData*>(fill.data);
    if (data.ramp && fill.context)
        rasterContextOf(fill).rampCache().release(data.ramp);
    data.ramp = nullptr;
    data.rampFloat.clear();
    data.rampFloat.shrink_to_fit();
}

} // namespace render
