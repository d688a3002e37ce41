// Vector tessellation: sweeping, flattening and triangulating a set of outlines (edges per second),
// the GLU tessellator on the same flattened outlines in the same run, and how often a zoom sweep
// from x1 to x16 flattens a shape again.

#include "display/render/RenderTransform.h"
#include "render/gpu/GPUShape.h"
#include "render/gpu/GPUShapeBuilder.h"

#include <benchmark/benchmark.h>

#ifdef RENDER_BENCH_GLU
#include <GL/glu.h>
#endif

#include <memory>
#include <random>
#include <vector>

namespace {

// Glyph-like closed outlines of quadratic curves and lines, some of them crossing.
struct OutlineSet
{
    std::vector<std::vector<int32_t>> contours;
    size_t segments = 0;
};

const OutlineSet& outlines()
{
    static const OutlineSet set = [] {
        OutlineSet made;
        std::mt19937 random(46);
        std::uniform_int_distribution<int32_t> offset(-300, 300);
        for (int32_t shape = 0; shape < 200; ++shape) {
            const int32_t x = (shape % 20) * 1000, y = (shape / 20) * 1000;
            std::vector<int32_t> contour;
            for (int32_t i = 0; i < 24; ++i) {
                contour.push_back(x + 400 + offset(random));
                contour.push_back(y + 400 + offset(random));
            }
            made.segments += contour.size() / 4;
            made.contours.push_back(std::move(contour));
        }
        return made;
    }();
    return set;
}

// Each contour alternates an anchor and a control point.
std::unique_ptr<render::GPUShape> build(render::GPUShapeBuilder& builder, const std::vector<int32_t>& contour)
{
    builder.begin(1, 0);
    builder.setFill0(1, false);
    builder.moveTo(contour[0], contour[1]);
    const size_t count = contour.size() / 4;
    for (size_t i = 0; i < count; ++i) {
        const size_t next = ((i + 1) % count) * 4;
        builder.curveTo(contour[i * 4 + 2], contour[i * 4 + 3], contour[next], contour[next + 1]);
    }
    return builder.end();
}

void BM_TessellateOutlines(benchmark::State& state)
{
    render::GPUShapeBuilder builder;
    for (auto _ : state) {
        for (const auto& contour : outlines().contours) {
            auto shape = build(builder, contour);
            benchmark::DoNotOptimize(shape->prepare(100));
        }
    }
    state.counters["edges/s"] = benchmark::Counter(double(outlines().segments * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TessellateOutlines)->Unit(benchmark::kMillisecond);

#ifdef RENDER_BENCH_GLU
// The same outlines, flattened by the shape, through the GLU tessellator.
void BM_GluTessellateOutlines(benchmark::State& state)
{
    render::GPUShapeBuilder builder;
    std::vector<std::vector<double>> flattened;
    for (const auto& contour : outlines().contours) {
        auto shape = build(builder, contour);
        shape->prepare(100);
        std::vector<double> points;
        for (const auto& edge : shape->edges()) {
            for (int32_t i = 0; i < edge.pointCount; ++i) {
                const size_t p = size_t(edge.firstPoint + i) * 2;
                points.insert(points.end(), {shape->points()[p], shape->points()[p + 1], 0.0});
            }
        }
        flattened.push_back(std::move(points));
    }
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<_GLUfuncptr>(+[](void*) {}));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(+[](GLboolean) {}));
    gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<_GLUfuncptr>(+[](GLdouble[3], void*[4], GLfloat[4], void** out) {
        *out = nullptr;
    }));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    for (auto _ : state) {
        for (auto& points : flattened) {
            gluTessBeginPolygon(tess, nullptr);
            gluTessBeginContour(tess);
            for (size_t i = 0; i < points.size(); i += 3)
                gluTessVertex(tess, &points[i], &points[i]);
            gluTessEndContour(tess);
            gluTessEndPolygon(tess);
        }
    }
    gluDeleteTess(tess);
    state.counters["edges/s"] = benchmark::Counter(double(outlines().segments * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GluTessellateOutlines)->Unit(benchmark::kMillisecond);
#endif

// Zooming in steps of 1/16 from x1 to x16: the shape flattens again only when the tolerance leaves
// its factor-of-4 band.
void BM_ZoomSweepReflattening(benchmark::State& state)
{
    render::GPUShapeBuilder builder;
    int32_t flattenings = 0;
    for (auto _ : state) {
        auto shape = build(builder, outlines().contours[0]);
        for (int32_t step = 16; step <= 256; ++step) {
            display::RenderTransform transform;
            transform.matrix.a = transform.matrix.d = step << 12;
            shape->prepare(shape->toleranceFor(transform, 20));
        }
        flattenings = shape->flattenCount();
    }
    state.counters["flattenings"] = flattenings;
}
BENCHMARK(BM_ZoomSweepReflattening)->Unit(benchmark::kMicrosecond);

} // namespace
