#pragma once

#include "display/ColorTransform.h"
#include "render/soft/raster/LanePixel.h"

#include <cstdint>
#include <memory>

namespace display {
struct RColor;
class SBitmapCore;
}

namespace render {

class RasterContext;
struct ColorTransformTable;
using display::RColor;
using display::SBitmapCore;

// Kind 6: a bitmap seen through a perspective mapping, as triangles of 3-D drawing use it.
struct ProjectedBitmapData {
    enum FillType : uint8_t { clampedBit = 1, notSmoothedBit = 2 };
    enum SampleMode : uint8_t { bilinearBit = 1 };

    uint8_t fillType = 0;
    uint8_t sampleMode = 0;
    SBitmapCore* bitmap = nullptr;
    // Keeps a bitmap that nothing else holds for as long as the fill draws it.
    std::shared_ptr<SBitmapCore> owner;
    display::ColorTransform transform;
    std::unique_ptr<ColorTransformTable> transformTable;
    // Rows u, v and w of the mapping from device pixel (x + offsetX, y + offsetY, 1); u / w and
    // v / w are 16.16 bitmap positions (clamped fills) or texture coordinates, 65536 = 1 (repeated).
    float mapping[3][3] = {};
    float offsetX = 0;
    float offsetY = 0;
    // The largest u and v a sample may take, in the units of its fill type.
    int32_t limitX = 0;
    int32_t limitY = 0;
    bool translucent = false;

    ProjectedBitmapData();
    ~ProjectedBitmapData();
    bool clamped() const { return (fillType & clampedBit) != 0; }
};

// A missing or empty bitmap makes a transparent solid fill, as for plain bitmap fills.
void setProjectedBitmapFill(RColor& fill, const display::ColorTransform* transform, SBitmapCore* bitmap,
                            const float mapping[3][3], float offsetX, float offsetY, bool clamped, bool smooth);
bool prepareProjectedFill(RColor& fill, RasterContext& context);
void releaseProjectedFill(RColor& fill);
// Working pixels of the fill for pixels [x0, x1) of row y, through the colour transform.
void sampleProjectedRow(const ProjectedBitmapData& data, int32_t x0, int32_t x1, int32_t y, LanePixel* out);

} // namespace render
