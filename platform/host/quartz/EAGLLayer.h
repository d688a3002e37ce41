#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>
#include <vector>

namespace platform::ca {

// kEAGLColorFormatRGBA8 and kEAGLColorFormatRGB565.
enum class ColorFormat { rgba8, rgb565 };

// CAEAGLLayer: the stage view's drawable. Geometry in points; the renderbuffer taken from it is
// bounds x contentsScale pixels. Its contents are the pixels of the last presented renderbuffer,
// top row first, RGBA bytes: what the compositor shows.
class EAGLLayer
{
public:
    double boundsWidth = 0;
    double boundsHeight = 0;
    double contentsScale = 1;
    bool opaque = false;
    // Where the layer's centre sits in its view, and how it is scaled about it.
    double positionX = 0;
    double positionY = 0;
    cg::AffineTransform transform;
    // drawableProperties
    bool retainedBacking = false;
    ColorFormat colorFormat = ColorFormat::rgba8;

    int32_t pixelWidth() const { return int32_t(boundsWidth * contentsScale + 0.5); }
    int32_t pixelHeight() const { return int32_t(boundsHeight * contentsScale + 0.5); }

    int32_t contentsWidth = 0;
    int32_t contentsHeight = 0;
    std::vector<uint8_t> contents;
    int64_t presentCount = 0;
    // Present sequences begun for this layer (the ".rend.screen" spans), presented or not.
    int64_t presentSpans = 0;
    // Nothing composites the layer through GL: only its contents are read (headless frames). A
    // software screen then presents by copying its pixels in, with no GL round trip. Set before the
    // first present.
    bool readInSoftware = false;
    // setNeedsDisplay: the layer's contents are to be drawn again.
    bool needsDisplay = false;
    void setNeedsDisplay() { needsDisplay = true; }
};

} // namespace platform::ca
