#pragma once

#include "codecs/BackgroundThreadManager.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterContext.h"

#include <memory>
#include <utility>
#include <vector>

namespace render::testing {

// A closed polygon in sub-pixel units as straight edges of one fill.
inline std::vector<REdge> polygonEdges(const std::vector<std::pair<int32_t, int32_t>>& points, RColor* fill, uint8_t rule)
{
    std::vector<REdge> edges;
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto [x0, y0] = points[i];
        auto [x1, y1] = points[(i + 1) % points.size()];
        if (y0 == y1)
            continue;
        edges.push_back(REdge::line(x0, y0, x1, y1, fill, rule, 1));
        if (y0 > y1)
            edges.back().dir = -1;
    }
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        edges[i].next = &edges[i + 1];
    return edges;
}

// Raster services painting with that many threads: a pool of their own beyond one.
struct ThreadedServices {
    explicit ThreadedServices(int threads)
    {
        services.processorCount = threads;
        if (threads > 1) {
            pool = std::make_unique<codecs::BackgroundThreadManager>(threads);
            services.jobPool = pool.get();
            services.useWorkerThreads = true;
        }
    }
    std::unique_ptr<codecs::BackgroundThreadManager> pool;
    RasterServices services;
};

// One context painting into a fresh surface whose pixels start transparent.
struct Scene {
    Scene(int32_t format, int32_t width, int32_t height, int32_t factor, RasterServices services = {})
        : surface(format, width, height), context(services)
    {
        context.attachTarget(&surface, nullptr, factor);
        context.beginPass();
        context.readDest = 1;
    }

    RColor& solid(int32_t r, int32_t g, int32_t b, int32_t a)
    {
        fills.push_back(std::make_unique<RColor>());
        fills.back()->setSolidColour(nullptr, r, g, b, a);
        buildCache(*fills.back(), &context);
        return *fills.back();
    }

    void add(std::vector<REdge>& edges, RColor& fill)
    {
        fill.next = nullptr;
        context.addColors(edges.data(), &fill);
    }

    void paint() { context.paint(); }
    uint32_t alphaAt(int32_t x, int32_t y) const { return surface.pixel(x, y) >> 24; }

    BitmapSurface surface;
    RasterContext context;
    std::vector<std::unique_ptr<RColor>> fills;
};

} // namespace render::testing
