#pragma once

#include "display/Geometry.h"
#include "display/render/GradientRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {

class BitmapFillSource;

// A fill of the GPU renderer as made from a fill command.
struct GpuFill {
    enum Type : uint8_t { Solid = 0, Bitmap = 1, Gradient = 2 };
    enum GradientType : uint8_t { Linear = 0, Radial = 1, Focal = 2 };
    enum Spread : uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };

    uint8_t type = Solid;
    uint32_t argb = 0xff000000;
    bool translucent = false;
    uint8_t gradientType = Linear;
    GradientRecord gradient;
    uint8_t spread = Pad;
    bool linearRgb = false;
    float focalRatio = 0;
    MATRIX matrix;
    // Bitmap fills: the drawing's pixels, tiled unless clipped.
    BitmapFillSource* bitmap = nullptr;
    bool repeat = true;
    bool smooth = false;
};

struct GpuLineStyle {
    enum Cap : uint8_t { CapRound = 0, CapNone = 1, CapSquare = 2 };
    enum Joint : uint8_t { JointRound = 0, JointBevel = 1, JointMiter = 2 };

    int32_t width = 0;
    int32_t miterLimit = 0;
    GpuFill fill;
    uint8_t startCap = CapRound;
    uint8_t endCap = CapRound;
    uint8_t joint = JointRound;
    uint16_t scaleMode = 0;
};

// One finished sub-path of the renderer, given its fills and line styles by 1-based index.
class GpuSubPath {
public:
    virtual ~GpuSubPath() = default;
    virtual void setFill(int index, const GpuFill& fill) = 0;
    virtual void setLineStyle(int index, const GpuLineStyle& style) = 0;
    virtual bool isEmpty() const = 0;
};

// A triangles command drawn as one textured mesh: vertex pairs in twips, vertex numbers three per
// triangle (none: the vertices in order), and 2 or 3 texture values per vertex (none: the fill's
// own matrix places the bitmap).
struct GpuTriangles {
    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const uint32_t* indices = nullptr;
    int32_t indexCount = 0;
    const float* uvt = nullptr;
    int32_t valuesPerVertex = 0;
    int32_t culling = 0;
};

// The renderer's path factory as the command buffer conversion drives it.
class GpuPathBuilder {
public:
    virtual ~GpuPathBuilder() = default;
    virtual void beginSubPath(int a, int b) = 0;
    virtual std::unique_ptr<GpuSubPath> endSubPath() = 0;
    virtual void selectFill(int index, bool evenOdd) = 0;
    virtual void selectLineStyle(int index) = 0;
    virtual void moveTo(int32_t x, int32_t y) = 0;
    virtual void lineTo(int32_t x, int32_t y) = 0;
    virtual void curveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay) = 0;
    // The mesh as a finished sub-path of its own, or none when nothing of it can be drawn.
    virtual std::unique_ptr<GpuSubPath> texturedTriangles(const GpuTriangles& mesh, const GpuFill& fill) = 0;
};

// What the renderer keeps for one command buffer.
struct GpuPathList {
    std::vector<std::unique_ptr<GpuSubPath>> subPaths;
};

} // namespace display
