#pragma once

#include "tests/display/render/LayerTestSupport.h"
#include "tests/display/render/RenderMovie.h"

#include "display/render/REdge.h"
#include "render/soft/filters/PlayerFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace render {
struct LayerCache;
}

namespace displaytest {

// A 200 x 200 software stage laid over a background each pass: opaque, so that edges blend with
// something, or transparent, as the runner's stage is without one, so that translucent filter output
// lands on nothing.
struct BackgroundRasterizer : render::RasterContext {
    render::BitmapSurface surface{render::FormatAlpha32, 200, 200};
    uint32_t background;
    bool clearsToTransparent;

    // blits false draws every layer through the rasterizer; blitCount counts the layers blitted.
    bool blits = true;
    int32_t blitCount = 0;

    // hides false paints what a pass holds under every blitted layer, also one that hides all of it;
    // hiddenCount counts the passes whose work a layer hid, paintsWithWork the paints that had some.
    bool hides = true;
    int32_t hiddenCount = 0;
    int32_t paintsWithWork = 0;

    // copiesBitmaps false draws every Bitmap through the rasterizer; bitmapsDirect counts the Bitmaps put
    // straight into the target or found to have nothing to draw.
    bool copiesBitmaps = true;
    int32_t bitmapsDirect = 0;

    // Layer surfaces are made only while this allows them (unset: always); surfaceRequests counts the asks.
    std::function<bool(int32_t width, int32_t height)> surfaceAllowed;
    int32_t surfaceRequests = 0;

    // Edges added while the pass held them already; they are dropped, as linking them again would loop
    // the pass's edges and hang the paint.
    int32_t relinkedEdges = 0;

    BackgroundRasterizer(uint32_t background, bool clearsToTransparent);
    void addColors(display::REdge* edges, display::RColor* colours, display::RColor* clip,
                   const display::TransformStack* stack) override
    {
        for (const display::REdge* edge = edges; edge; edge = edge->next) {
            if (edgeInBucket(edge)) {
                ++relinkedEdges;
                edges = nullptr;
                break;
            }
        }
        render::RasterContext::addColors(edges, colours, clip, stack);
    }
    void beginPass(const display::SRECT& bounds) override;
    void paint() override
    {
        paintsWithWork += hasWork;
        render::RasterContext::paint();
    }
    bool blitsLayers() const override { return blits && render::RasterContext::blitsLayers(); }
    bool discardHiddenBy(const display::RenderRoot& root) override
    {
        const bool hidden = hides && render::RasterContext::discardHiddenBy(root);
        hiddenCount += hidden;
        return hidden;
    }
    bool blitToParent(display::RenderRoot& root) override
    {
        ++blitCount;
        return render::RasterContext::blitToParent(root);
    }
    bool drawBitmapObject(display::SObject& object, const display::RenderTransform& rt, bool forceGeneral) override
    {
        const bool direct = copiesBitmaps && render::RasterContext::drawBitmapObject(object, rt, forceGeneral);
        bitmapsDirect += direct;
        return direct;
    }
};

struct BackgroundRasterizerHolder {
    BackgroundRasterizer rasterizer;
    BackgroundRasterizerHolder(uint32_t background, bool clearsToTransparent) : rasterizer(background, clearsToTransparent) {}
};

// A movie drawn by its own rasterizer; the rasterizer goes last, as the objects' fills are released
// through it.
struct LayerStage : BackgroundRasterizerHolder, MovieStage {
    LayerStage(const std::vector<uint8_t>& movie, uint32_t background, bool clearsToTransparent);

    // Renders a frame and reads the stage's pixels, row by row.
    std::vector<uint32_t> frame();
};

// A sprite of shapes whose edges fall between pixels at depth 1, placed at a fraction of a pixel, and a
// box at depth 2 that has nothing to do with it.
std::vector<uint8_t> layerMovie(int32_t version = 10);

// The object's kept rendering, null without a layer.
const render::LayerCache* layerCacheOf(display::SObject* object);

// The object's layer root, made when it has none.
display::RenderRoot& layerRootOf(display::SObject* object);

// Gives the object a scroll rectangle, as the scroll rectangle property sets it, in pixels.
void setScrollRect(display::SObject* object, int32_t x, int32_t y, int32_t width, int32_t height);

// Pixels that differ from the other frame's by more than a quarter in some channel: more than where the
// same edge is anti-aliased by two drawings.
int32_t pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// Replaces the object's filters, as the filters property does (none removes them).
void setFilters(display::SObject* object, std::vector<std::unique_ptr<render::PlayerFilter>> filters);

std::unique_ptr<render::PlayerFilter> yellowGlowFilter();
std::unique_ptr<render::PlayerFilter> blurFilter();

} // namespace displaytest
