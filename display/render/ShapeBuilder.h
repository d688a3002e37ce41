#pragma once

#include "display/Geometry.h"
#include "display/GraphicsPathData.h"
#include "display/render/CharacterGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {

class BitmapFillSource;
class ShaderSource;
class SObject;
class GpuPathBuilder;
struct GpuFill;
struct GpuLineStyle;
struct GpuPathList;
struct GradientRecord;
struct RenderTransform;

// The drawing commands a script issued on a display object, recorded unchanged in twips and
// packed back to back, with the running bounds of the geometry and of its strokes so that the
// object's bounds are known without rendering. The renderers read the commands later.
class ShapeBuilder {
public:
    enum Kind : uint8_t {
        SolidFill = 0,
        GradientFill = 1,
        MoveTo = 2,
        LineTo = 3,
        CurveTo = 4,
        CubicCurveTo = 5,
        LineStyle = 6,
        EndFill = 7,
        BitmapFill = 8,
        ShaderFill = 9,
        Path = 10,
        Triangles = 11,
    };
    // Gradient bits of a gradient fill command.
    enum GradientBits : int32_t { FocalMask = 0x1ff, LinearRgb = 0x200, Reflect = 0x800, Repeat = 0x1000 };
    // Line-style flags.
    enum LineFlags : uint16_t {
        ScaleModeMask = 0x6,
        ScaleVertical = 0x2,
        ScaleHorizontal = 0x4,
        ScaleNone = 0x6,
        JointMask = 0x30,
        JointBevel = 0x10,
        JointMiter = 0x20,
        CapsNone = 0x140,
        CapsSquare = 0x280,
    };
    enum Winding : int32_t { WindingEvenOdd = 1, WindingNonZero = 2 };
    // Where a path command's elements lie in the path data.
    struct PathCommand {
        PathRange commands;
        PathRange coordinates;
        int32_t winding = WindingEvenOdd;
        bool continues = false;
    };
    // Where a triangles command's vertices (pairs), indices (none when empty) and texture coordinates lie.
    struct TrianglesCommand {
        PathRange vertices;
        PathRange indices;
        PathRange uvt;
        int32_t culling = 0;
    };
    static constexpr uint32_t firstCapacityWords = 280;
    static constexpr int maxGradientStops = 16;

    ShapeBuilder();
    ~ShapeBuilder();
    ShapeBuilder(const ShapeBuilder&) = delete;
    ShapeBuilder& operator=(const ShapeBuilder&) = delete;

    void clear(SObject* obj);
    void beginFill(SObject* obj, uint32_t colour, bool noFill, double alphaPercent);
    // Rejected without effect above 16 stops or with a ratio above 255.
    bool beginGradientFill(SObject* obj, bool linear, int count, const int32_t* ratios, const double* alphas, const uint32_t* colours,
        const MATRIX& matrix, int32_t bits, bool lineFill);
    // Takes the pixels over; matrix maps bitmap pixels to twips.
    void beginBitmapFill(SObject* obj, std::unique_ptr<BitmapFillSource> bitmap, const MATRIX& matrix, bool noRepeat, bool smooth,
        bool lineFill);
    // Shares the shader; matrix maps shader pixels to twips.
    void beginShaderFill(SObject* obj, std::shared_ptr<const ShaderSource> shader, const MATRIX& matrix, bool lineFill);
    // Coordinates in pixels; nothing for no command or fewer than two coordinates.
    void drawPath(SObject* obj, const int32_t* commands, int32_t commandCount, const double* coordinates, int32_t coordinateCount,
        int32_t winding);
    // Vertices in pixels; no indices (null) take the vertices three at a time; culling 1, -1 or 0.
    void drawTriangles(SObject* obj, const double* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
        const double* uvt, int32_t uvtCount, int32_t culling);
    void lineStyle(SObject* obj, double widthPixels, uint32_t colour, bool noStroke, uint16_t flags, int32_t miterLimit, double alphaPercent);
    void moveTo(SObject* obj, int32_t x, int32_t y);
    void lineTo(SObject* obj, int32_t x, int32_t y);
    void curveTo(SObject* obj, int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void cubicCurveTo(SObject* obj, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay);
    void endFill(SObject* obj);
    // A new buffer with the same commands and its own copies of owned data.
    std::unique_ptr<ShapeBuilder> copy(SObject* obj) const;
    // Exact stroke bounds first when miter joins made the estimate loose.
    SRECT bounds(SObject* obj, bool includeStrokes);
    // Outlines the strokes under the identity matrix and keeps their extent as the stroke bounds.
    void computeExactBounds(SObject* obj);
    // Turns the commands into the object's edges and fills under rt; drawFlags bit 0 builds no
    // paint caches, maskMode draws no strokes.
    void drawSoftware(SObject& obj, const RenderTransform& rt, uint32_t drawFlags, int maskMode) const;
    // Converts the commands into sub-paths with their fills and line styles for the GPU renderer.
    std::unique_ptr<GpuPathList> buildGpuPath(GpuPathBuilder& builder) const;
    static std::unique_ptr<GpuFill> makeGpuFill(const uint8_t* fillCommand);
    static GpuLineStyle makeGpuLineStyle(const uint8_t* lineStyleCommand, const uint8_t* lineFillCommand);
    // A cubic command from pen as quadratics (control, anchor pairs) whose first controls stay
    // within tolerance of the cubic's, measured through measure; at most 32.
    static std::vector<SPOINT> cubicToQuadratics(const uint8_t* cubicCommand, SPOINT pen, const MATRIX& measure, float tolerance);
    // The same for a cubic given by its four points.
    static std::vector<SPOINT> cubicToQuadratics(const float x[4], const float y[4], const MATRIX& measure, float tolerance);
    // Contours per sub-path before the conversion starts another.
    static constexpr int maxGpuContours = 512;

    // Command walk: null after the last.
    const uint8_t* firstCommand() const { return count ? reinterpret_cast<const uint8_t*>(start_.get()) : nullptr; }
    const uint8_t* nextCommand(const uint8_t* command) const;
    static uint8_t kindOf(const uint8_t* command) { return command[0]; }
    static int32_t readI32(const uint8_t* command, int offset);
    static int16_t readI16(const uint8_t* command, int offset);
    static const MATRIX* matrixOf(const uint8_t* command);
    static const GradientRecord* gradientOf(const uint8_t* command);
    // The fill style type a gradient command paints as: linear (0x10), radial (0x12), or focal
    // (0x13) for a focal point or a radial ramp that repeats or reflects, which only the focal
    // sampler does.
    enum GradientStyleType : uint8_t { LinearGradient = 0x10, RadialGradient = 0x12, FocalGradient = 0x13 };
    static GradientStyleType gradientStyleTypeOf(const uint8_t* command);
    static BitmapFillSource* bitmapOf(const uint8_t* command);
    static const ShaderSource* shaderOf(const uint8_t* command);
    static PathCommand pathOf(const uint8_t* command);
    static TrianglesCommand trianglesOf(const uint8_t* command);
    // Null until the first path or triangles command.
    const GraphicsPathData* pathData() const { return pathData_.get(); }
    static int sizeWordsOf(uint8_t kind);

    uint32_t capacityWords() const { return capacityWords_; }
    uint32_t usedWords() const { return usedWords_; }

    // The GPU renderer's shapes of the commands, dropped when they change.
    mutable std::unique_ptr<CharacterGeometry> gpuGeometry;
    uint32_t count = 0;
    SRECT strokeBounds;
    SRECT edgeBounds;
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t lineWidth = 0;
    int32_t miterLimit = 0;
    int32_t maxMiterLimit = 0;
    bool notifyChanges = true;
    bool boundsDirty = false;
    bool hasRestrictedScaleStroke = false;
    bool hasScalingStroke = false;

private:
    // The single writer: words are the command's fields after its kind and size bytes.
    uint8_t* append(Kind kind);
    // Counts the command just written, reports the change and keeps the bounds rules.
    void finish(SObject* obj);
    void joinSegmentBounds(bool legacy, const SRECT& geometry, const SRECT& hull);
    int32_t strokeExtent() const;
    void freeOwned(uint8_t* command);
    void dropGpuCache();

    // A separator move that ends the pen's path before path and triangle commands.
    void appendSeparator(SObject* obj);
    GraphicsPathData& ensurePathData(SObject* obj);

    std::unique_ptr<GraphicsPathData> pathData_;
    std::unique_ptr<uint32_t[]> start_;
    uint32_t capacityWords_ = 0;
    uint32_t usedWords_ = 0;
    uint32_t lastOffsetWords_ = 0;
};

} // namespace display
