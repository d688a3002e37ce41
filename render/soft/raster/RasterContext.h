#pragma once

#include "display/Geometry.h"
#include "display/render/Rasterizer.h"
#include "render/soft/raster/LanePixel.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterServices.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace display {
class SBitmapCore;
class SObject;
struct LayerDraw;
struct RenderTransform;
}

namespace render {

using display::SBitmapCore;
class BitmapSurface;
struct GroupStack;
class RActiveEdgeAllocator;
class RRunAllocator;
class RasterPoolSet;
class GradRampCache;
class LayerCache;
class TempAlloc;
struct RActiveEdge;
struct RRun;
struct RowRun;
struct RowSegment;
using display::RColor;
using display::REdge;

// One pass of the software rasterizer over a target surface: objects add their edges and fills back
// to front, then the pass scan-converts everything at once, banded over background threads when the
// area is large. Background jobs run on clones of the context. It is the display side's rasterizer:
// clip rectangles, bounds and edges arrive in sub-pixels.
class RasterContext : public display::Rasterizer {
 public:
    explicit RasterContext(const RasterServices& services);
    ~RasterContext();
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;

    // Target and pass.
    void attachTarget(BitmapSurface* surface, const display::SRECT* clip, int32_t factor);
    void setClipRects(const display::SRECT* rects, int32_t n) override;
    bool clipIntersects(const display::SRECT& rect) const;
    // Starts the pass afresh: what it holds is dropped unpainted. The fills and renderings that layers
    // put into the display pass stay until the next one begins.
    void beginPass();
    bool addColors(REdge* edges, RColor* colours, RColor* clipChain = nullptr);

    // The display side's pass.
    void beginPass(const display::SRECT& bounds) override;
    // Fills the display side made are given the paint data of their kind first.
    void buildCache(RColor& fill) override;
    void releaseCache(RColor& fill) override;
    void addColors(REdge* edges, RColor* colours, RColor* clip, const display::TransformStack* stack) override;
    bool hasTarget() const override { return target != nullptr; }
    display::DirectSurface* directSurface() override;
    void flush() override;
    std::unique_ptr<display::Stroker> newStroker(display::EdgeBuilder& builder, uint16_t styleFlags, uint16_t miterLimit) override;
    bool renderLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content) override;
    bool blitsLayers() const override;
    bool discardHiddenBy(const display::RenderRoot& root) override;
    bool blitToParent(display::RenderRoot& root) override;
    bool drawViaRasterizer(display::RenderRoot& root, const display::LayerDraw& draw) override;
    display::GlyphCoverageEngine* glyphCoverageEngine() override;
    bool setProjectedBitmapFill(display::RColor& fill, const display::ColorTransform* transform, display::SBitmapCore* bitmap,
                                const float (&mapping)[3][3], float offsetX, float offsetY, bool clamped, bool smooth) override;
    void nextLayer(uint16_t* idSlot);
    void setBackground(uint32_t rgb, bool clear, const display::SRECT* holes, int32_t n);
    void eraseRects(const display::SRECT* rects, int32_t n);
    // Pairs of (destination, source) rectangles in pixels; a null bitmap paints opaque black.
    void drawBitmapRects(const display::SRECT* rectPairs, SBitmapCore* const* bitmaps, int32_t n, bool smooth);
    void releaseBackground();
    void releaseRects();
    void paint() override;
    void finishPass() override;
    bool drawBitmapObject(display::SObject& object, const display::RenderTransform& rt, bool forceGeneral) override;
    // Starts the pass afresh under a copy that is about to write every pixel of the clip: what the pass held
    // is hidden and dropped unpainted, and what follows composites over the copied pixels.
    void beginCoveredPass();
    bool claimOnce();
    void resetClaim() { claimed = 0; }

    bool edgeInBucket(const REdge* edge) const;
    void scalePoint(display::SPOINT& p) const;
    void unscalePoint(display::SPOINT& p) const;
    static void scaleRect(display::SRECT& r, int32_t f);
    static void unscaleRect(display::SRECT& r, int32_t f);
    void toPixelMatrix(const display::MATRIX& in, display::MATRIX& out) const;

    // Scan conversion (one thread's work).
    void insertEdges(REdge* edges, bool clearSlots);
    void addActiveEdges(int32_t bucketRow, int32_t setupRow);
    void sortActiveEdges();
    void scanSubRow();
    void emitSegment(int32_t x);
    void resolveRow();
    void paintBand(int32_t firstRow, int32_t startRow, int32_t endRow);
    void setDestinationRow(int32_t row);
    void compositeStack(int32_t x0, int32_t x1, RColor** stack, int32_t depth);
    // Composites stack[count - 1] (the bottom) upward into out while the fills belong to the group
    // at `level` of the bottom fill's stack (-1: every fill), each inner group first on its own and
    // then blended in its mode. Returns how many fills remain.
    int32_t compositeGroups(RColor* const* stack, int32_t count, int32_t x0, int32_t x1, LanePixel* out, int32_t level);
    static bool anyGrouped(RColor* const* stack, int32_t depth)
    {
        for (int32_t i = 0; i < depth; ++i)
            if (stack[i]->groupStack)
                return true;
        return false;
    }
    void blendOverBackdrop(int32_t x0, int32_t x1, LanePixel* pixels);
    int32_t edgeClassOf(const REdge& edge, int32_t mask) const;
    void stepEdge(RActiveEdge& edge, int32_t row);

    const RasterServices& services() const { return services_; }
    // Between passes: the next ones run with these (an owner that came later brings its threads).
    void setServices(const RasterServices& services);
    GradRampCache& rampCache();
    TempAlloc* temp() const { return tempPool; }
    int32_t shift() const { return factorShift; }
    uint8_t* destinationPixel(int32_t x) const;
    int64_t badContentReports() const { return badContentCount; }
    // A job records the fills it cloned so that the main context clears their slots after the paint.
    void noteClone(RColor* fill) { clonedFills_.push_back(fill); }

    // Pass state, read and written by the fills' procedures and the band loop.
    RColor* visibleHead = nullptr;
    RColor* visibleLast = nullptr;
    uint8_t needsSort = 0;
    // Where the next sort starts when set; the edges before it are in order.
    RActiveEdge* sortFrom_ = nullptr;
    RActiveEdge* activeHead = nullptr;
    REdge** buckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t bucketCount = 0;
    int32_t currentRow = 0;
    int32_t edgeTop = 0x7fffffff;
    int32_t edgeBottom = 0;
    int32_t edgeLeft = 0x7fffffff;
    int32_t edgeRight = 0;
    uint8_t* destRow = nullptr;
    int32_t pixelRow = 0;
    uint8_t floatEdges = 0;
    int32_t factor = 2;
    int32_t factorShift = 1;
    uint32_t quality = 0;
    uint8_t dither = 1;
    uint8_t linearLight = 0;
    int32_t layerCounter = 0;
    uint8_t readDest = 0;
    uint8_t hasWork = 0;
    uint8_t empty = 1;
    uint8_t layerTarget = 0;
    // The owner lets bitmaps with alpha be copied into the target unblended: nothing under them would show.
    uint8_t copyAllowed = 0;
    RRunAllocator* runPool = nullptr;
    RActiveEdgeAllocator* edgePool = nullptr;
    TempAlloc* tempPool = nullptr;
    BitmapSurface* target = nullptr;
    display::SRECT clipSub;
    display::SRECT clipPixels;
    int32_t clipCount = 0;
    display::SRECT clipRects[3];
    int32_t lastX = 0;
    int32_t contentVersion = 10;
    int32_t maxStack = 24;
    uint8_t bottomUp = 0;
    uint8_t readOpaque = 0;
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t format = -1;
    int32_t height = 0;
    WriteSpanProc writeSpan = nullptr;
    ReadSpanProc readSpan = nullptr;
    ReadSpanProc backdropSpan = nullptr;
    SolidSpanProc solidSpan = nullptr;
    int32_t finishedPasses = 0;
    uint8_t clearFirst = 0;
    int32_t jobIndex = -1;
    uint8_t claimed = 0;
    int32_t classCounts[3] = {0, 0, 0};
    int32_t bandFirst = 0;
    int32_t bandStart = 0;
    int32_t bandEnd = 0;

 private:
    RasterContext(const RasterServices& services, int32_t jobIndex);
    void takeContentVersion();
    void copyPassInto(RasterContext& job) const;
    // Paints only within these pixels (inside the target's clip) until the next one.
    void useClip(const display::SRECT& pixels);
    void useSlotPools(int32_t slot);
    void rewindPools();
    void emptyVisibleList();
    // The sub-scanline's segments are recorded from here until the next one begins.
    void beginSubRowSegments();
    void clearRowSegments();
    int32_t collectStack(RColor** stack, int32_t limit) const;
    void pixelSum(const RowRun& run, int32_t x, uint32_t out[4]);
    void stackedPixelSum(const RowRun& run, int32_t x, uint32_t out[4]);
    void accumulate(int32_t px, int32_t weight, const uint32_t sum[4]);
    void flushAccumulator();
    void paintAlignedRows(int32_t fromRow, int32_t toRow);
    int32_t nextBusyRow(int32_t row, int32_t limit) const;
    void retireEdge(RActiveEdge* edge);
    // Moves a stepped edge that passed the one before it back into the order of the stepped edges.
    void moveBackInOrder(RActiveEdge* edge);
    void stepOtherEdge(RActiveEdge& edge, int32_t row);
    void dispatchRule(RActiveEdge* edge);
    void applyRule(RActiveEdge* edge);
    void insertIntoVisible(RColor* fill);
    void removeFromVisible(RColor* fill);
    bool isVisibleChange(const RColor* fill, bool inList) const;
    void toggle(RColor* fill);
    void wind(RColor* fill, int8_t dir);
    REdge* splitTallCurve(REdge* edge);
    static void runBand(void* job);
    // The composite fills of layers, and the renderings made apart for the display pass, live until the
    // next display pass begins: painting or dropping the pending work midway leaves them to what follows.
    void releaseLayerFills();
    // The rendering renderLayer made of root in this pass: kept in root, or apart while root's is busy.
    LayerCache* renderedLayer(const display::RenderRoot& root);
    // Adds an outer 3-D layer's output (its top-left pixel at outputOrigin, target pixels) to the
    // pass, seen through the object's perspective over its projected outline.
    bool drawProjectedLayer(const display::SObject& object, const display::LayerDraw& draw,
                            const std::shared_ptr<display::SBitmapCore>& output, display::SPOINT outputOrigin);

    RasterServices services_;
    // The stage background of this display pass covers its clip: painting the pass writes every pixel of it.
    bool backgroundCoversPass_ = false;
    // The target's pixels as attached; a display pass narrows the clip to its bounds inside it.
    display::SRECT targetClip_;
    std::unique_ptr<RasterPoolSet> ownPools_;
    std::unique_ptr<GradRampCache> ownRamps_;
    std::unique_ptr<RasterContext> jobs_[15];
    std::unique_ptr<RColor> stageBackground_;
    std::unique_ptr<REdge[]> stageBackgroundEdges_;
    std::unique_ptr<RColor> eraseFill_;
    std::vector<REdge> eraseEdges_;
    std::vector<std::unique_ptr<RColor>> rectFills_;
    std::vector<std::unique_ptr<REdge[]>> rectEdges_;
    std::vector<std::unique_ptr<RColor>> layerFills_;
    std::vector<std::unique_ptr<REdge[]>> layerEdges_;
    // Renderings of layers that were busy rendering for another draw, drawn in this pass.
    std::vector<std::pair<const display::RenderRoot*, std::unique_ptr<LayerCache>>> apartLayers_;
    int32_t runCursorX_ = 0;
    std::vector<RColor*> clonedFills_;
    // The blend layers of the objects added to the pass.
    std::vector<std::unique_ptr<GroupStack>> groupStacks_;
    // Non-zero while pixel-aligned rows are painted without supersampling.
    int32_t rowShift_ = 0;
    int64_t badContentCount = 0;
    // The current pixel row's segments, each sub-scanline's from left to right, and the stacks they
    // show. Recorded segments are never split: the row's runs are made as they are resolved.
    std::vector<RowSegment> rowSegments_;
    std::vector<RColor*> rowStacks_;
    int32_t segmentCount_ = 0;
    int32_t stacksUsed_ = 0;
    // Where each recorded sub-scanline's segments start; the entry after the last closes them.
    int32_t subRowStart_[17] = {};
    int32_t subRows_ = 0;
    bool recordingSubRow_ = false;
    // Coverage accumulator of the partly covered pixel being resolved.
    uint32_t accumulator_[4] = {0, 0, 0, 0};
    int32_t accumulatorX_ = -32000;
};

// The raster context a prepared fill belongs to: only raster contexts prepare fills.
inline RasterContext& rasterContextOf(const RColor& fill)
{
    return *static_cast<RasterContext*>(fill.context);
}

} // namespace render
