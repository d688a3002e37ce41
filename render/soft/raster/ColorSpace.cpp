#include "render/soft/raster/ColorSpace.h"

#include "render/soft/raster/PixelFormats.h"

namespace render {

LanePixel colorToLinear(const LanePixel& colour)
{
    return toLinearLight(colour);
}

LanePixel colorToSrgb(const LanePixel& colour, int shift)
{
    return fromLinearLight(colour, shift);
}

} // namespace render
