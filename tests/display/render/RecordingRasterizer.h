#pragma once

// A recording stand-in for the software rasterizer: it keeps the fills it prepared, the edge and
// fill lists added to its passes and every stroke with its segments.

#include "display/CurveSegment.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/Stroker.h"
#include "display/Geometry.h"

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

class RecordingRasterizer : public display::Rasterizer {
public:
    struct AddedColors {
        display::REdge* edges;
        display::RColor* colours;
        display::RColor* clip;
        int stackCount;
    };

    void beginPass(const display::SRECT& bounds) override { passes.push_back(bounds); }
    void setClipRects(const display::SRECT*, int32_t) override {}
    void paint() override { ++paints; }
    void buildCache(display::RColor& fill) override
    {
        built.push_back(&fill);
        fill.flags |= display::RColor::flagPrepared;
    }
    void releaseCache(display::RColor& fill) override { fill.flags &= uint8_t(~display::RColor::flagPrepared); }
    void addColors(display::REdge* edges, display::RColor* colours, display::RColor* clip, const display::TransformStack* stack) override
    {
        added.push_back({edges, colours, clip, stack ? stack->count : -1});
    }
    bool hasTarget() const override { return true; }
    std::unique_ptr<display::Stroker> newStroker(display::EdgeBuilder&, uint16_t styleFlags, uint16_t miterLimit) override
    {
        strokes.push_back(std::make_unique<RecordedStroke>());
        strokes.back()->styleFlags = styleFlags;
        strokes.back()->miterLimit = miterLimit;
        return std::make_unique<Recorder>(*strokes.back());
    }

    std::vector<display::SRECT> passes;
    int paints = 0;
    std::vector<display::RColor*> built;
    std::vector<AddedColors> added;
    std::vector<std::unique_ptr<RecordedStroke>> strokes;

private:
    class Recorder : public display::Stroker {
    public:
        explicit Recorder(RecordedStroke& stroke) : stroke_(stroke) {}
        void begin(int32_t width, display::RColor* fill) override
        {
            stroke_.width = width;
            stroke_.fill = fill;
        }
        void addSegment(const display::CurveSegment& segment) override { stroke_.segments.push_back(segment); }
        void end() override { stroke_.ended = true; }

    private:
        RecordedStroke& stroke_;
    };
};

} // namespace displaytest
