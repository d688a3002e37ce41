#include "render/soft/raster/RasterContext.h"

#include "codecs/JobPool.h"
#include "render/soft/layers/LayerCache.h"
#include "render/soft/raster/ActiveEdge.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/BlendGroups.h"
#include "render/soft/raster/GlyphList.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/ProjectedFill.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/RasterPools.h"
#include "render/soft/raster/RasterTables.h"
#include "render/soft/raster/SoftFillPainter.h"
#include "render/soft/text/SoftGlyphEngine.h"
#include "display/bitmap/SBitmapCore.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace render {

using display::SRECT;

namespace {

constexpr int32_t maxJobs = 15;

int32_t shiftOf(int32_t factor)
{
    switch (factor) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

int32_t roundDown(int32_t v, int32_t f)
{
    return v - (((v % f) + f) % f);
}

int32_t roundUp(int32_t v, int32_t f)
{
    int64_t r = int64_t(roundDown(v, f)) + (v % f != 0 ? f : 0);
    return int32_t(std::min<int64_t>(r, INT32_MAX));
}

SRECT scaled(const SRECT& r, int32_t f)
{
    SRECT out = r;
    RasterContext::scaleRect(out, f);
    return out;
}

} // namespace

RasterContext::RasterContext(const RasterServices& services) : RasterContext(services, -1) {}

RasterContext::RasterContext(const RasterServices& services, int32_t index) : jobIndex(index)
{
    setServices(services);
    if (index >= 0)
        return;
    stageBackground_ = std::make_unique<RColor>();
    stageBackgroundEdges_.reset(new REdge[2]);
    stageBackgroundEdges_[0].next = &stageBackgroundEdges_[1];
    for (int i = 0; i < 2; ++i) {
        stageBackgroundEdges_[i].fill1 = stageBackground_.get();
        stageBackgroundEdges_[i].rule = ruleEvenOdd;
    }
}

RasterContext::~RasterContext()
{
    releaseKept();
    releaseLayerFills();
    if (stageBackground_)
        render::releaseCache(*stageBackground_);
    if (eraseFill_)
        render::releaseCache(*eraseFill_);
    releaseRects();
    for (auto& job : jobs_)
        if (job)
            job->buckets = nullptr;
    std::free(buckets);
}

void RasterContext::setServices(const RasterServices& services)
{
    services_ = services;
    if (!services_.fillPainter)
        services_.fillPainter = &SoftFillPainter::shared();
    initRasterTables(services_.processorCount);
    takeContentVersion();
    // The band clones run with their context's services.
    for (std::unique_ptr<RasterContext>& job : jobs_)
        if (job)
            job->setServices(services_);
}

void RasterContext::takeContentVersion()
{
    contentVersion = services_.contentVersion;
    maxStack = contentVersion < 8 ? 12 : 24;
}

GradRampCache& RasterContext::rampCache()
{
    if (services_.rampCache)
        return *services_.rampCache;
    if (!ownRamps_)
        ownRamps_ = std::make_unique<GradRampCache>();
    return *ownRamps_;
}

void RasterContext::attachTarget(BitmapSurface* surface, const SRECT* clip, int32_t newFactor)
{
    takeContentVersion();
    if (newFactor == 1 || newFactor == 2 || newFactor == 4 || newFactor == 8 || newFactor == 16)
        factor = newFactor;
    factorShift = shiftOf(factor);
    target = surface;
    FormatRoutines routines = formatRoutines(surface ? surface->format() : -1);
    if (surface && surface->isValid() && routines.writeSpan) {
        bottomUp = surface->bottomUp();
        height = surface->height();
        pixels = surface->pixels();
        rowBytes = surface->rowBytes();
        format = surface->format();
        writeSpan = routines.writeSpan;
        readSpan = routines.readSpan;
        solidSpan = routines.solidSpan;
        backdropSpan = readSpan;
        clipPixels = {0, surface->width(), 0, surface->height()};
    } else {
        // A target without span routines paints nothing.
        target = surface;
        pixels = nullptr;
        rowBytes = 0;
        format = surface ? surface->format() : -1;
        writeSpan = nullptr;
        readSpan = nullptr;
        solidSpan = nullptr;
        backdropSpan = nullptr;
        clipPixels = SRECT();
    }
    if (clip && !clipPixels.isEmpty())
        clipPixels = display::rectIntersect(*clip, clipPixels);
    if (clipPixels.isEmpty() || clipPixels.xmax < clipPixels.xmin || clipPixels.ymax < clipPixels.ymin) {
        clipPixels = {0, 0, 0, 0};
    }
    targetClip_ = clipPixels;
    useClip(clipPixels);
}

void RasterContext::useClip(const SRECT& pixelsRect)
{
    clipPixels = pixelsRect;
    clipSub = scaled(clipPixels, factor);
    clipCount = 1;
    clipRects[0] = clipSub;
    int64_t count = int64_t(clipSub.ymax) - clipSub.ymin + 1;
    bucketCount = count > 0 && count <= 0x1fffffff ? int32_t(count) : 0;
}

void RasterContext::setClipRects(const SRECT* rects, int32_t n)
{
    clipCount = std::clamp(n, 0, 3);
    for (int32_t i = 0; i < clipCount; ++i)
        clipRects[i] = rects[i];
}

bool RasterContext::clipIntersects(const SRECT& rect) const
{
    if (rect.isEmpty())
        return false;
    for (int32_t i = 0; i < clipCount; ++i) {
        const SRECT& c = clipRects[i];
        if (rect.xmin < c.xmax && c.xmin < rect.xmax && rect.ymin < c.ymax && c.ymin < rect.ymax)
            return true;
    }
    return false;
}

void RasterContext::useSlotPools(int32_t slot)
{
    RasterPoolSet* set = services_.pools;
    if (!set) {
        if (!ownPools_)
            ownPools_ = std::make_unique<RasterPoolSet>();
        set = ownPools_.get();
    }
    RasterPoolSet::Slot& pools = set->get(slot, factor);
    runPool = pools.runs.get();
    edgePool = pools.edges.get();
    tempPool = pools.temp.get();
}

void RasterContext::rewindPools()
{
    if (runPool)
        runPool->reset();
    if (edgePool)
        edgePool->reset();
    if (tempPool)
        tempPool->reset();
}

void RasterContext::beginPass()
{
    if (bucketCapacity < bucketCount) {
        std::free(buckets);
        buckets = static_cast<REdge**>(std::malloc(sizeof(REdge*) * std::size_t(bucketCount)));
        bucketCapacity = buckets ? bucketCount : 0;
    }
    if (buckets && bucketCount > 0)
        std::memset(static_cast<void*>(buckets), 0, sizeof(REdge*) * std::size_t(std::min(bucketCount, bucketCapacity)));
    if (bucketCapacity < bucketCount)
        bucketCount = 0;
    visibleHead = visibleLast = nullptr;
    activeHead = nullptr;
    edgeTop = edgeLeft = 0x7fffffff;
    edgeBottom = edgeRight = 0;
    hasWork = 0;
    layerCounter = 0;
    empty = 1;
    classCounts[0] = classCounts[1] = classCounts[2] = 0;
    groupStacks_.clear();
    useSlotPools(0);
    if (tempPool)
        tempPool->reset();
}

bool RasterContext::addColors(REdge* edges, RColor* colours, RColor* clipChain)
{
    if (colours) {
        bool anyVisible = false;
        for (RColor* c = colours; c && !anyVisible; c = c->next)
            anyVisible = c->kind != RColor::kindSolid || c->colour.a != 0;
        if (!anyVisible)
            return false;
    }
    insertEdges(edges, colours == nullptr);
    for (RColor* c = colours; c; c = c->next) {
        c->layerKey = int32_t(uint32_t(layerCounter) | (uint32_t(c->layerKey) & 0xffff));
        c->clipChain = clipChain;
        c->groupStack = nullptr;
        c->insertHint = nullptr;
        if (c->kind == RColor::kindSubpixelGlyph)
            readOpaque = 1;
        if ((c->kind == RColor::kindSubpixelGlyph || c->kind == RColor::kindGreyGlyph) && c->data)
            static_cast<GlyphList*>(c->data)->sortIndex();
        c->clearClones();
    }
    for (RColor* clip = clipChain; RColor::isClipFill(clip); clip = clip->clipChain)
        clip->clearClones();
    layerCounter += 0x10000;
    return true;
}

void RasterContext::nextLayer(uint16_t* idSlot)
{
    if (idSlot)
        *idSlot = uint16_t(uint32_t(layerCounter) >> 16);
    layerCounter += 0x10000;
}

void RasterContext::setBackground(uint32_t rgb, bool clear, const SRECT* holes, int32_t n)
{
    readDest = 0;
    backgroundCoversPass_ = true;
    RColor& background = *stageBackground_;
    render::releaseCache(background);
    background.layerKey = 0;
    if (clear) {
        render::setKind(background, RColor::kindEraser);
        background.blend = 0;
    } else {
        background.setSolidColour(nullptr, int32_t((rgb >> 16) & 0xff), int32_t((rgb >> 8) & 0xff), int32_t(rgb & 0xff), 255);
    }
    render::buildCache(background, this);
    REdge* edges = stageBackgroundEdges_.get();
    edges[0] = REdge::line(clipSub.xmin, clipSub.ymin, clipSub.xmin, clipSub.ymax, &background, ruleEvenOdd, 1);
    edges[1] = REdge::line(clipSub.xmax, clipSub.ymin, clipSub.xmax, clipSub.ymax, &background, ruleEvenOdd, 1);
    edges[0].next = &edges[1];
    background.next = nullptr;
    addColors(edges, &background, nullptr);
    if (!clear)
        eraseRects(holes, n);
}

void RasterContext::eraseRects(const SRECT* rects, int32_t n)
{
    eraseEdges_.clear();
    if (n <= 0 || !rects)
        return;
    if (!eraseFill_) {
        eraseFill_ = std::make_unique<RColor>();
        render::setKind(*eraseFill_, RColor::kindEraser);
    }
    render::releaseCache(*eraseFill_);
    render::buildCache(*eraseFill_, this);
    eraseEdges_.reserve(std::size_t(2 * n + 1));
    for (int32_t i = 0; i < n; ++i) {
        if (rects[i].isEmpty())
            continue;
        SRECT r = scaled(rects[i], factor);
        eraseEdges_.push_back(REdge::line(r.xmin, r.ymin, r.xmin, r.ymax, eraseFill_.get(), ruleNonZero, 1));
        eraseEdges_.push_back(REdge::line(r.xmax, r.ymin, r.xmax, r.ymax, eraseFill_.get(), ruleNonZero, -1));
    }
    if (eraseEdges_.empty())
        return;
    for (std::size_t i = 0; i + 1 < eraseEdges_.size(); ++i)
        eraseEdges_[i].next = &eraseEdges_[i + 1];
    eraseFill_->next = nullptr;
    addColors(eraseEdges_.data(), eraseFill_.get(), nullptr);
}

void RasterContext::drawBitmapRects(const SRECT* rectPairs, SBitmapCore* const* bitmaps, int32_t n, bool smooth)
{
    // The arrays grow with the requests; the owner releases them once per frame.
    for (int32_t i = 0; i < n; ++i) {
        const SRECT& d = rectPairs[2 * i];
        const SRECT& s = rectPairs[2 * i + 1];
        if (d.isEmpty() || d.xmax <= d.xmin || d.ymax <= d.ymin)
            continue;
        auto fill = std::make_unique<RColor>();
        SBitmapCore* bitmap = bitmaps ? bitmaps[i] : nullptr;
        if (bitmap) {
            display::ColorTransform identity;
            setBitmapFill(*fill, &identity, bitmap, display::MATRIX(), false, smooth);
            if (fill->kind == RColor::kindBitmap) {
                auto& data = *static_cast<BitmapFillData*>(fill->data);
                int64_t a = (int64_t(s.xmax - s.xmin) << 16) / (d.xmax - d.xmin);
                int64_t dd = (int64_t(s.ymax - s.ymin) << 16) / (d.ymax - d.ymin);
                data.inverse = display::MATRIX();
                data.inverse.a = int32_t(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
                data.inverse.d = int32_t(std::clamp<int64_t>(dd, INT32_MIN, INT32_MAX));
                data.inverse.tx = int32_t(std::clamp<int64_t>((int64_t(s.xmin) << 16) - a * d.xmin, INT32_MIN, INT32_MAX));
                data.inverse.ty = int32_t(std::clamp<int64_t>((int64_t(s.ymin) << 16) - dd * d.ymin, INT32_MIN, INT32_MAX));
            }
        } else {
            fill->setSolidColour(nullptr, 0, 0, 0, 255);
        }
        render::buildCache(*fill, this);
        SRECT r = scaled(d, factor);
        std::unique_ptr<REdge[]> edges(new REdge[2]);
        edges[0] = REdge::line(r.xmin, r.ymin, r.xmin, r.ymax, fill.get(), ruleNonZero, 1);
        edges[1] = REdge::line(r.xmax, r.ymin, r.xmax, r.ymax, fill.get(), ruleNonZero, -1);
        edges[0].next = &edges[1];
        addColors(edges.get(), fill.get(), nullptr);
        rectFills_.push_back(std::move(fill));
        rectEdges_.push_back(std::move(edges));
    }
}

void RasterContext::releaseBackground()
{
    if (stageBackground_)
        render::releaseCache(*stageBackground_);
    if (eraseFill_)
        render::releaseCache(*eraseFill_);
}

void RasterContext::releaseRects()
{
    rectFills_.clear();
    rectEdges_.clear();
}

void RasterContext::copyPassInto(RasterContext& job) const
{
    job.factor = factor;
    job.factorShift = factorShift;
    job.quality = quality;
    job.dither = dither;
    job.linearLight = linearLight;
    job.layerCounter = layerCounter;
    job.readDest = readDest;
    job.hasWork = hasWork;
    job.empty = empty;
    job.layerTarget = layerTarget;
    job.target = target;
    job.bottomUp = bottomUp;
    job.pixels = pixels;
    job.rowBytes = rowBytes;
    job.format = format;
    job.height = height;
    job.clipSub = clipSub;
    job.clipPixels = clipPixels;
    job.buckets = buckets;
    job.bucketCount = bucketCount;
    job.contentVersion = contentVersion;
    job.maxStack = maxStack;
    job.readOpaque = readOpaque;
    job.writeSpan = writeSpan;
    job.readSpan = readSpan;
    job.backdropSpan = backdropSpan;
    job.solidSpan = solidSpan;
    job.floatEdges = floatEdges;
    job.claimed = claimed;
    job.visibleHead = job.visibleLast = nullptr;
    job.activeHead = nullptr;
    job.clearRowSegments();
    job.classCounts[0] = job.classCounts[1] = job.classCounts[2] = 0;
}

void RasterContext::runBand(void* data)
{
    auto& job = *static_cast<RasterContext*>(data);
    job.paintBand(job.bandFirst, job.bandStart, job.bandEnd);
}

void RasterContext::paint()
{
    if (!pixels || !writeSpan || bucketCount <= 0)
        return;
    useSlotPools(0);
    backdropSpan = readDest ? readSpan : whiteBackdrop;
    floatEdges = contentVersion > 12 ? 1 : 0;
    int32_t firstRow = std::max(roundDown(edgeTop, factor), clipSub.ymin);
    int32_t endRow = std::min(clipSub.ymax, roundUp(edgeBottom, factor));
    int64_t h = int64_t(endRow) - firstRow;
    if (h <= 0)
        return;
    int64_t w = int64_t(std::min(clipSub.xmax, roundUp(edgeRight, factor))) - std::max(clipSub.xmin, roundDown(edgeLeft, factor));
    int32_t granted = 0;
    int32_t threads[maxJobs];
    codecs::JobPool* pool = services_.jobPool;
    if (pool && services_.useWorkerThreads && h >= 8 * int64_t(services_.processorCount) &&
        (w / factor) * (h / factor) >= 5001)
        granted = pool->reserveThreads(maxJobs, threads, false);
    granted = std::clamp(granted, 0, maxJobs);
    int32_t bandStartRow = firstRow;
    if (granted > 0) {
        int32_t rows = int32_t(h / ((granted + 1) * int64_t(factor)));
        for (int32_t i = 0; i < granted; ++i) {
            if (!jobs_[i])
                jobs_[i].reset(new RasterContext(services_, i));
            RasterContext& job = *jobs_[i];
            copyPassInto(job);
            job.bandFirst = firstRow;
            job.bandStart = firstRow + i * rows * factor;
            job.bandEnd = firstRow + (i + 1) * rows * factor;
            job.useSlotPools(i + 1);
            pool->startJob(threads[i], runBand, &job);
        }
        bandStartRow = firstRow + granted * rows * factor;
    }
    paintBand(firstRow, bandStartRow, endRow);
    for (int32_t i = 0; i < granted; ++i) {
        pool->waitDone(threads[i]);
        // The clones live in the job's pool, which is rewound now: no fill may keep pointing at them.
        for (RColor* fill : jobs_[i]->clonedFills_)
            if (fill->clones)
                fill->clones[i] = nullptr;
        jobs_[i]->clonedFills_.clear();
        jobs_[i]->rewindPools();
    }
    // The temporary pool of the calling thread holds this pass's split edges: it is rewound when the
    // next pass begins.
    if (runPool)
        runPool->reset();
    if (edgePool)
        edgePool->reset();
}

void RasterContext::finishPass()
{
    if (clearFirst && finishedPasses == 0 && target && pixels) {
        // Every target format is cleared, so no stale pixels of a 16-bit target remain.
        int32_t bpp = format == FormatX555 ? 2 : 4;
        for (int32_t y = clipPixels.ymin; y < clipPixels.ymax; ++y) {
            setDestinationRow(y);
            std::memset(destRow + std::ptrdiff_t(clipPixels.xmin) * bpp, 0,
                        std::size_t(clipPixels.xmax - clipPixels.xmin) * bpp);
        }
    }
    ++finishedPasses;
    if (hasWork) {
        if (!empty)
            paint();
        beginPass();
        readDest = 1;
    }
}

void RasterContext::beginCoveredPass()
{
    beginPass();
    readDest = 1;
}

bool RasterContext::claimOnce()
{
    if (claimed)
        return false;
    claimed = 1;
    return true;
}

display::GlyphCoverageEngine* RasterContext::glyphCoverageEngine()
{
    return &SoftGlyphEngine::shared();
}

bool RasterContext::setProjectedBitmapFill(display::RColor& fill, const display::ColorTransform* transform, display::SBitmapCore* bitmap,
                                           const float (&mapping)[3][3], float offsetX, float offsetY, bool clamped, bool smooth)
{
    render::setProjectedBitmapFill(fill, transform, bitmap, mapping, offsetX, offsetY, clamped, smooth);
    return true;
}

void RasterContext::scalePoint(display::SPOINT& p) const
{
    p.x = int32_t(int64_t(p.x) * factor);
    p.y = int32_t(int64_t(p.y) * factor);
}

void RasterContext::unscalePoint(display::SPOINT& p) const
{
    p.x >>= factorShift;
    p.y >>= factorShift;
}

void RasterContext::scaleRect(SRECT& r, int32_t f)
{
    r.xmin = int32_t(std::clamp<int64_t>(int64_t(r.xmin) * f, INT32_MIN, INT32_MAX));
    r.xmax = int32_t(std::clamp<int64_t>(int64_t(r.xmax) * f, INT32_MIN, INT32_MAX));
    r.ymin = int32_t(std::clamp<int64_t>(int64_t(r.ymin) * f, INT32_MIN, INT32_MAX));
    r.ymax = int32_t(std::clamp<int64_t>(int64_t(r.ymax) * f, INT32_MIN, INT32_MAX));
}

void RasterContext::unscaleRect(SRECT& r, int32_t f)
{
    int32_t s = shiftOf(f);
    r.xmin >>= s;
    r.xmax >>= s;
    r.ymin >>= s;
    r.ymax >>= s;
}

void RasterContext::toPixelMatrix(const display::MATRIX& in, display::MATRIX& out) const
{
    display::MATRIX first = in;
    if (factor == 1) {
        out = first;
        return;
    }
    display::MATRIX scale = contentVersion >= 8 ? display::MATRIX::scaleFloat(1.0f / float(factor), 1.0f / float(factor))
                                                : display::MATRIX::scaleFixed(65536 / factor, 65536 / factor);
    out = display::MATRIX::concat(first, scale);
}

} // namespace render
