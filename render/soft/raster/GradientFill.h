#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace display {
struct RColor;
struct ColorTransform;
}

namespace render {

class RasterContext;
using display::RColor;

// Up to 16 stops: ratios 0..255 ascending, colours 0xAARRGGBB with straight alpha.
struct GradientStops {
    uint8_t count = 0;
    uint8_t ratios[16] = {};
    uint32_t colours[16] = {};

    bool operator==(const GradientStops&) const = default;
};

// Fills a stops record from the drawing interface (alphas in percent).
void makeGradientStops(GradientStops& out, int32_t count, const uint8_t* ratios, const uint32_t* colours,
                       const double* alphas);

enum GradientType : int32_t { gradLinear = 16, gradRadial = 18, gradFocal = 19 };
enum GradientSpread : uint8_t { spreadPad = 0, spreadReflect = 4, spreadRepeat = 8 };

struct GradientData {
    int32_t gradType = gradLinear;
    display::MATRIX matrix;
    // Device (x·256, y·256) in pixels to gradient space, whose square is [-2^22, 2^22] on both axes.
    display::MATRIX inverse;
    GradientStops stops;
    const uint32_t* ramp = nullptr;
    std::vector<float> rampFloat;
    uint8_t gradFlags = 0;
    int16_t focal = 0;
    bool floatRamp = false;

    uint8_t spread() const { return gradFlags & 0x0c; }
    double focalRatio() const;
};

// Ramps shared by equal gradients, reference counted. The owner of the contexts keeps one.
class GradRampCache {
 public:
    GradRampCache();
    ~GradRampCache();
    const uint32_t* acquire(const GradientStops& stops, uint8_t mode);
    void release(const uint32_t* ramp);
    std::size_t size() const { return entries_.size(); }

 private:
    struct Key {
        GradientStops stops;
        uint8_t mode;
        bool operator<(const Key& other) const;
    };
    struct Entry {
        int32_t references = 0;
        std::unique_ptr<uint32_t[]> ramp;
    };
    std::map<Key, Entry> entries_;
};

void setGradientFill(RColor& fill, const display::ColorTransform* transform, bool linear, uint8_t gradFlags,
                     int32_t focal9, const display::MATRIX& matrix, const GradientStops& stops);
bool prepareGradientFill(RColor& fill, RasterContext& context);
void releaseGradientFill(RColor& fill);

void buildRamp(const GradientStops& stops, uint32_t out[257], uint8_t mode);
void buildRampFloat(const GradientStops& stops, float out[257 * 4], uint8_t mode);
// Whether the prepared fill goes over what lies below by plain source over from its ramp.
bool overFromRamp(const RColor& fill);
// Composites [x0, x1) of a stack (top first) into the context's 32-bit row in one pass, as
// compositeStack does fill by fill: translucent solids and gradients for which overFromRamp holds,
// over an opaque solid or gradient. False, with nothing painted, for other stacks.
bool compositeOverOpaque(RasterContext& context, RColor* const* stack, int32_t depth, int32_t x0, int32_t x1);
// Ramp index 0..256 at a gradient-space point.
int32_t gradientIndex(const GradientData& data, int32_t gx, int32_t gy);
int32_t spreadIndex(int32_t t, uint8_t spread);

} // namespace render
