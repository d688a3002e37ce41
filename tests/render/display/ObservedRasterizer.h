#pragma once

// The software rasterizer drawing into a bitmap surface of its own, watched: it keeps the fills it
// prepared, the edge and fill lists added to its passes and every stroke with its segments, and
// hands each call on to a real raster context.

#include "display/CurveSegment.h"
#include "display/render/RenderTransform.h"
#include "display/render/Stroker.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterContext.h"

#include <memory>
#include <vector>

namespace displaytest {

struct RecordedStroke {
    uint16_t styleFlags = 0;
    uint16_t miterLimit = 0;
    int32_t width = 0;
    display::RColor* fill = nullptr;
    std::vector<display::CurveSegment> segments;
    bool ended = false;
};

class ObservedRasterizer : public display::Rasterizer {
public:
    struct AddedColors {
        display::REdge* edges;
        display::RColor* colours;
        display::RColor* clip;
        int stackCount;
    };

    explicit ObservedRasterizer(int32_t factor = 4, int32_t width = 200, int32_t height = 200)
        : surface(render::FormatAlpha32, width, height), real(render::RasterServices {})
    {
        attach(factor);
    }

    void attach(int32_t factor) { real.attachTarget(&surface, nullptr, factor); }

    void beginPass(const display::SRECT& bounds) override
    {
        passes.push_back(bounds);
        real.beginPass(bounds);
    }
    void paint() override
    {
        ++paints;
        real.paint();
    }
    void buildCache(display::RColor& fill) override
    {
        built.push_back(&fill);
        real.buildCache(fill);
    }
    void addColors(display::REdge* edges, display::RColor* colours, display::RColor* clip, const display::TransformStack* stack) override
    {
        added.push_back({edges, colours, clip, stack ? stack->count : -1});
        real.addColors(edges, colours, clip, stack);
    }
    // Kept by the real context, for which their fills are prepared.
    void keepUntilPassEnds(display::REdge* edges, display::RColor* fills) override { real.keepUntilPassEnds(edges, fills); }
    std::unique_ptr<display::Stroker> newStroker(display::EdgeBuilder& builder, uint16_t styleFlags, uint16_t miterLimit) override
    {
        strokes.push_back(std::make_unique<RecordedStroke>());
        strokes.back()->styleFlags = styleFlags;
        strokes.back()->miterLimit = miterLimit;
        return std::make_unique<Watcher>(*strokes.back(), real.newStroker(builder, styleFlags, miterLimit));
    }

    void setClipRects(const display::SRECT* rects, int32_t count) override { real.setClipRects(rects, count); }
    void releaseCache(display::RColor& fill) override { real.releaseCache(fill); }
    bool hasTarget() const override { return real.hasTarget(); }
    display::DirectSurface* directSurface() override { return real.directSurface(); }
    void flush() override { real.flush(); }
    bool renderLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content) override
    {
        return real.renderLayer(root, draw, content);
    }
    bool blitsLayers() const override { return real.blitsLayers(); }
    bool blitToParent(display::RenderRoot& root) override { return real.blitToParent(root); }
    bool drawViaRasterizer(display::RenderRoot& root, const display::LayerDraw& draw) override
    {
        return real.drawViaRasterizer(root, draw);
    }
    display::GlyphCoverageEngine* glyphCoverageEngine() override { return real.glyphCoverageEngine(); }

    render::BitmapSurface surface;
    render::RasterContext real;
    std::vector<display::SRECT> passes;
    int paints = 0;
    std::vector<display::RColor*> built;
    std::vector<AddedColors> added;
    std::vector<std::unique_ptr<RecordedStroke>> strokes;

private:
    class Watcher : public display::Stroker {
    public:
        Watcher(RecordedStroke& stroke, std::unique_ptr<display::Stroker> real) : stroke_(stroke), real_(std::move(real)) {}
        void begin(int32_t width, display::RColor* fill) override
        {
            stroke_.width = width;
            stroke_.fill = fill;
            real_->begin(width, fill);
        }
        void addSegment(const display::CurveSegment& segment) override
        {
            stroke_.segments.push_back(segment);
            real_->addSegment(segment);
        }
        void end() override
        {
            stroke_.ended = true;
            real_->end();
        }

    private:
        RecordedStroke& stroke_;
        std::unique_ptr<display::Stroker> real_;
    };
};

} // namespace displaytest
