#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>

namespace render {

class BitmapSurface;

// Pixel rectangles of the filters: exclusive right and bottom edges.
inline int32_t rectWidth(const display::SRECT& r) { return r.isEmpty() ? 0 : r.xmax - r.xmin; }
inline int32_t rectHeight(const display::SRECT& r) { return r.isEmpty() ? 0 : r.ymax - r.ymin; }
inline bool hasArea(const display::SRECT& r) { return !r.isEmpty() && r.xmax > r.xmin && r.ymax > r.ymin; }
// The overlap with area, or the empty rectangle.
display::SRECT overlap(const display::SRECT& a, const display::SRECT& b);
display::SRECT moved(const display::SRECT& r, int32_t dx, int32_t dy);
// Every edge outwards by dx and dy; the empty rectangle stays empty.
display::SRECT grown(const display::SRECT& r, int32_t dx, int32_t dy);
display::SRECT surfaceBounds(const BitmapSurface& surface);

// The parts of inner outside outer, up to four strips; inner itself when they do not overlap.
int32_t rectDifference(const display::SRECT& outer, const display::SRECT& inner, display::SRECT out[4]);

// A blur amount at an output scale; an amount of 1 stays 1.
inline double scaledBlurAmount(double blur, double scale) { return (blur - 1) * scale + 1; }
// Formats 1 and 2: 32-bit pixels.
bool isWordFormat(const BitmapSurface& surface);

// A zeroed work surface, or null when the size is not positive or above workSurfaceLimit pixels.
constexpr int64_t workSurfaceLimit = int64_t(1) << 26;
std::unique_ptr<BitmapSurface> makeWorkSurface(int32_t format, int32_t width, int32_t height);

// Replace-mode copy of a source rectangle to a destination point, clipped to both surfaces.
void copySurfaceRect(BitmapSurface& source, const display::SRECT& sourceRect, BitmapSurface& destination,
                     display::SPOINT destinationPoint);

} // namespace render
