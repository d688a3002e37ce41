#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

class DisplayList;
class IGPURenderInterface;
class Rasterizer;
class SObject;
struct RColor;
struct REdge;

// One pass of the render walk: the region being drawn and the back end that draws it. Passes nest (a
// layer's inside the stage's), and each is open while it lives.
class RenderPass {
public:
    RenderPass(DisplayList* list, Rasterizer* rasterizer, IGPURenderInterface* gpu, const SRECT& region);
    ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    // Whether the pass that mark names is still open.
    static bool isOpen(uint64_t mark);

    // Whether device bounds meet the region (edges touching count).
    bool meets(const SRECT& bounds) const;
    bool aborting() const;
    // The target's pixels that device bounds in the stage's units touch.
    SRECT targetPixels(const SRECT& bounds) const;
    // A blend layer's id, unique within the pass.
    uint16_t newGroupId() { return ++groupCounter; }

    DisplayList* list;
    Rasterizer* rasterizer;
    // Null on the software path.
    IGPURenderInterface* gpu;
    SRECT region;
    // Where the target's device units start in the stage's: non-zero inside a layer's own surface.
    SPOINT origin;
    // The target is a layer's own surface: what the calc step decided for the layers inside holds on the stage.
    bool intoLayer = false;
    // The layer kept under a matrix of its own whose surface this pass draws, or one it nests in: its space
    // is not the stage's, so what the calc step measured on the stage does not place things here.
    const SObject* ownSpace = nullptr;
    // Drawing into bitmap data: the object drawn stands at the root of the stage, drawMatrix (its twips
    // to the target's device units) takes the stage layout's place, and 3-D layers without a
    // perspective of their own are seen centred on drawStage (pixels).
    const SObject* drawRoot = nullptr;
    MATRIX drawMatrix;
    SRECT drawStage;
    // The flattened 3-D layer whose rendering this pass makes: it draws itself into it in perspective,
    // without its filters.
    const SObject* flattening = nullptr;
    uint16_t groupCounter = 0;
    // Names this pass among all made on its thread; never 0.
    const uint64_t mark;
};

// Device units to the whole pixels they touch.
SRECT coveredPixels(const SRECT& device, int32_t pixelScale);

// The sides of a quadrilateral (device units) that are not level, as a list of new straight edges of fill.
REdge* quadToEdges(const SPOINT (&corners)[4], RColor* fill, uint8_t rule);

} // namespace display
