#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>

namespace display {

class MemoryAccounting;

// Where one drawing call's elements lie in a GraphicsPathData array: [first, end).
struct PathRange {
    int32_t first = 0;
    int32_t end = 0;
    int32_t size() const { return end - first; }
};

// Receives the segments of a drawn path in twips; cubic curves arrive whole.
class PathWalkSink {
public:
    virtual ~PathWalkSink() = default;
    virtual void moveTo(float x, float y) = 0;
    virtual void lineTo(float x, float y) = 0;
    virtual void curveTo(float cx, float cy, float ax, float ay) = 0;
    virtual void cubicTo(float c1x, float c1y, float c2x, float c2y, float ax, float ay) = 0;
};

// The path commands, coordinates and texture coordinates that script drawing calls append for one
// display object; the calls keep ranges into these arrays. Clearing keeps the capacity so that an
// object redrawn every frame reuses its arrays. The capacity is counted as memory the object owns
// outside the collected heap.
class GraphicsPathData {
public:
    enum Command : uint32_t { NoOp = 0, MoveTo = 1, LineTo = 2, CurveTo = 3, WideMoveTo = 4, WideLineTo = 5, CubicCurveTo = 6 };
    static constexpr uint32_t firstCapacity = 128;

    // accounting may be null: nothing is counted then.
    explicit GraphicsPathData(MemoryAccounting* accounting);
    ~GraphicsPathData();
    GraphicsPathData(const GraphicsPathData&) = delete;
    GraphicsPathData& operator=(const GraphicsPathData&) = delete;

    void clear();
    std::unique_ptr<GraphicsPathData> copy() const;
    // Reserve n more elements and answer the first new slot; range tells where they lie.
    uint32_t* appendCommands(uint32_t n, PathRange& range);
    float* appendCoordinates(uint32_t n, PathRange& range);
    float* appendTextureCoordinates(uint32_t n, PathRange& range);

    const uint32_t* commands() const { return commands_.data.get(); }
    const float* coordinates() const { return coordinates_.data.get(); }
    const float* textureCoordinates() const { return texture_.data.get(); }
    uint32_t commandCount() const { return commands_.count; }
    uint32_t coordinateCount() const { return coordinates_.count; }
    uint32_t textureCount() const { return texture_.count; }
    uint32_t commandCapacity() const { return commands_.capacity; }

    // Coordinate pairs a path command takes (0 for unknown values).
    static int32_t pairsOf(uint32_t command);
    // Bounds of the cubic from p0 to p3: its anchors and the extreme points between them, rounded.
    static SRECT cubicBounds(const double xs[4], const double ys[4]);
    // What a stroke of width w (twips) and miter limit (8.8) adds on every side of the geometry.
    static int32_t strokeInflation(int32_t width, int32_t miterLimit);

    // Bounds of a path's geometry and of it stroked; a command whose pairs would run past the
    // coordinates ends the walk, as does a value above 6. pen goes in and comes out rounded.
    void pathBounds(int32_t version, const PathRange& commands, const PathRange& coordinates, int32_t strokeWidth,
                    int32_t miterLimit, SRECT& bounds, SRECT& outerBounds, SPOINT& pen) const;
    // Every vertex of the range to both bounds, the outer ones inflated for the stroke.
    void triangleBounds(const PathRange& vertices, int32_t strokeWidth, int32_t miterLimit, SRECT& bounds,
                        SRECT& outerBounds) const;
    // Calls visit with the vertex numbers of each triangle of a list: the indices three at a time, or without
    // indices the vertices themselves. An index outside the vertices ends the walk.
    template <typename Visit>
    void forEachTriangle(const PathRange& vertices, const PathRange& indices, Visit visit) const
    {
        const int32_t vertexCount = vertices.size() / 2;
        const bool indexed = indices.size() > 0;
        const int32_t corners = indexed ? indices.size() : vertexCount;
        for (int32_t first = 0; first + 3 <= corners; first += 3) {
            int32_t at[3];
            for (int32_t k = 0; k < 3; ++k) {
                at[k] = indexed ? int32_t(commands_.data[size_t(indices.first + first + k)]) : first + k;
                if (at[k] < 0 || at[k] >= vertexCount)
                    return;
            }
            visit(at);
        }
    }
    // Each triangle the culling leaves (1 skips those of non-negative signed area, -1 those of non-positive,
    // 0 none) as a move to its first vertex, lines to the second and third and back to the first.
    void walkTriangles(const PathRange& vertices, const PathRange& indices, int32_t culling, PathWalkSink& sink) const;
    // The drawing walk: a command whose pairs would run past the range acts as a move to (0, 0) and
    // the walk goes on; cubic curves below content version 13 are skipped and take no coordinates.
    void walkPath(int32_t version, const PathRange& commands, const PathRange& coordinates, PathWalkSink& sink) const;

private:
    template <typename T>
    struct Growable {
        std::unique_ptr<T[]> data;
        uint32_t count = 0;
        uint32_t capacity = 0;
        T* append(uint32_t n, PathRange& range, MemoryAccounting* accounting);
        void copyFrom(const Growable& other, MemoryAccounting* accounting);
        void reserve(uint32_t newCapacity, MemoryAccounting* accounting);
        void release(MemoryAccounting* accounting);
    };

    // One walk for bounds and drawing: endAtMissing stops at a command short of coordinates.
    void walk(int32_t version, const PathRange& commands, const PathRange& coordinates, bool endAtMissing,
              PathWalkSink& sink) const;

    MemoryAccounting* accounting_;
    Growable<uint32_t> commands_;
    Growable<float> coordinates_;
    Growable<float> texture_;
};

} // namespace display
