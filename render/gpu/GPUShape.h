#pragma once

#include "render/gpu/GPUEdge.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {
struct RenderTransform;
}

namespace render {

class GLRenderer;
struct GPUFill;
struct GPUFillRegion;
struct GPULineStyle;
struct GPUStrokeSet;

// A tessellated vector shape: its edges, one region per fill style, the flattened points shared by
// every region, and the triangles of each region. Flattening follows the drawing scale: a shape
// is flattened again only when the tolerance it needs leaves a factor of 4 either way of the one
// it has.
class GPUShape
{
public:
    static constexpr int32_t kMaxPoints = 65534;
    static constexpr int32_t kMaxTolerance = 16777216;

    GPUShape(int32_t fillStyleCount, int32_t lineStyleCount);
    virtual ~GPUShape();
    GPUShape(const GPUShape&) = delete;
    GPUShape& operator=(const GPUShape&) = delete;

    // False when nothing could be drawn: a failed flattening or no memory for its buffers.
    virtual bool draw(GLRenderer* renderer, const display::RenderTransform& state, const GPUFill* overrideFill = nullptr,
                      uint32_t flags = 0);

    int32_t fillStyleCount() const { return int32_t(fillStyles_.size()); }
    int32_t lineStyleCount() const { return int32_t(lineStyles_.size()); }
    // Appends when index is the count, else replaces; the shape owns the style.
    void setFillStyle(int32_t index, std::unique_ptr<GPUFill> fill);
    void setLineStyle(int32_t index, std::unique_ptr<GPULineStyle> style);
    GPUFill* fillStyle(int32_t index) const;
    // Empties a style slot, handing the style back.
    std::unique_ptr<GPUFill> takeFillStyle(int32_t index);
    std::unique_ptr<GPULineStyle> takeLineStyle(int32_t index);
    bool isEmpty() const { return edges_.empty(); }
    void compact();
    int32_t memoryUsage() const;
    void useClientMemory();
    bool clientMemory() const { return clientMemory_; }

    // The squared flattening tolerance a matrix needs at twipsPerPixel twips per target pixel.
    int32_t toleranceFor(const display::RenderTransform& state, int32_t twipsPerPixel) const;
    // Flattens and triangulates again when the tolerance leaves [flatTolerance / 4, 4 flatTolerance];
    // false once a flattening has failed.
    bool prepare(int32_t tolerance);
    bool failed() const { return minTolerance_ == 0; }
    int32_t flatTolerance() const { return flatTolerance_; }
    // How many times the points were rebuilt.
    int32_t flattenCount() const { return flattenCount_; }

    const std::vector<GPUEdge>& edges() const { return edges_; }
    const std::vector<float>& points() const { return points_; }
    // Parallel to points when the shape has stroke sets; (0, 0) marks a vertex not extruded.
    const std::vector<float>& normals() const { return normals_; }
    bool hasStrokes() const;
    GPUStrokeSet* strokeSet(int32_t lineIndex) const;
    GPULineStyle* lineStyle(int32_t index) const;

    // Geometry of one draw (square caps and miter tips, which follow the matrix): vertices with
    // their normals and the triangles over them.
    struct StrokeExtras
    {
        std::vector<float> points;
        std::vector<float> normals;
        std::vector<uint16_t> indices;
        void clear();
    };
    // The set's line segments (hairline) or extruded triangles with round caps and joins, unless
    // already built since the last flattening; false when the vertices outgrow 16-bit indices.
    bool buildStroke(GPUStrokeSet& set, const GPULineStyle& style, bool hairline, int32_t tolerance);
    // Square caps and miter joins for the 2 x 2 matrix (a, b, c, d) and its inverse at the half
    // stroke width the vertex program extrudes by (twips of the target).
    void buildCapsAndMiters(const GPUStrokeSet& set, const GPULineStyle& style, const float matrix[4], const float inverse[4],
                            float halfWidth, StrokeExtras& extras) const;
    const std::vector<std::unique_ptr<GPUFillRegion>>& regions() const { return regions_; }

    // The next shape of the same character (a new style set), drawn after this one.
    std::unique_ptr<GPUShape> next;

private:
    friend class GPUShapeBuilder;

    bool flatten(int32_t tolerance);
    void addPoint(float x, float y, float nx, float ny, bool withNormals);
    void flattenEdge(GPUEdge& edge, int32_t tolerance, bool withNormals);
    void drawStrokes(GLRenderer& renderer, const display::RenderTransform& state);
    // Fans at a point: all share its position and spread their normals over the arc.
    uint16_t addStrokeVertex(float x, float y, float nx, float ny);
    void addRoundCap(GPUStrokeSet& set, float x, float y, float px, float py, float radius, int32_t tolerance);
    void addArc(GPUStrokeSet& set, float x, float y, uint16_t a, uint16_t b, float ax, float ay, float bx, float by, int32_t levels);
    void addJoin(GPUStrokeSet& set, const int32_t* join, const GPULineStyle& style, float radius, int32_t tolerance);
    void triangulate(GPUFillRegion& region);
    void markFailed() { minTolerance_ = 0; }

    std::vector<std::unique_ptr<GPUFill>> fillStyles_;
    std::vector<std::unique_ptr<GPULineStyle>> lineStyles_;
    std::vector<GPUEdge> edges_;
    std::vector<std::unique_ptr<GPUFillRegion>> regions_;
    std::vector<std::unique_ptr<GPUStrokeSet>> strokeSets_;
    std::vector<float> points_;
    std::vector<float> normals_;
    uint32_t vertexBuffer_ = 0;
    uint32_t normalBuffer_ = 0;
    bool clientMemory_ = false;
    int32_t flatTolerance_ = -1;
    int32_t minTolerance_ = 1;
    int32_t flattenCount_ = 0;
};

} // namespace render
