#include "render/soft/filters/PlayerFilter.h"

#include "codecs/JobPool.h"
#include "render/soft/filters/FilterRenderer.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterServices.h"

#include <algorithm>

namespace render {

using display::SRECT;

namespace {

// One band handed to a background thread.
struct FilterBandJob {
    PlayerFilter* filter;
    BitmapSurface* source;
    SRECT sourceBand;
    BitmapSurface* destination;
    SRECT destinationBand;
    SRECT sourceBounds;
    const PlayerFilter::Scale* scale;
    void* extra;
    SRECT originBand;
    bool hasOrigin;
    bool (PlayerFilter::*run)(BitmapSurface&, const SRECT&, BitmapSurface&, const SRECT&, const SRECT&,
                              const PlayerFilter::Scale&, void*, const SRECT*);
};

void runFilterBand(void* data)
{
    auto& job = *static_cast<FilterBandJob*>(data);
    (job.filter->*job.run)(*job.source, job.sourceBand, *job.destination, job.destinationBand, job.sourceBounds,
                           *job.scale, job.extra, job.hasOrigin ? &job.originBand : nullptr);
}

// The rows of a band: the top edge moves down with the band, the bottom keeps its distance to the band's bottom.
SRECT bandOf(const SRECT& whole, int32_t top, int32_t bottomLoss)
{
    return SRECT{whole.xmin, whole.xmax, whole.ymin + top, whole.ymax - bottomLoss};
}

} // namespace

// Out of line: the GPU counterpart's type is complete only here.
PlayerFilter::PlayerFilter() = default;

PlayerFilter::~PlayerFilter()
{
    nextFilter = previousFilter = nullptr;
    releaseGpuResources();
    gpuFilter_.reset();
}

void PlayerFilter::releaseGpuResources()
{
    if (!gpuFilter_ || !owningList())
        return;
    unlink();
    gpuFilter_.reset();
}

GpuFilter* PlayerFilter::getGpuFilter(FilterRenderer& renderer)
{
    if (!gpuFilter_)
        gpuFilter_.reset(renderer.createFilter(*this));
    if (GpuResourceList* list = renderer.resourceList())
        linkInto(*list);
    return gpuFilter_.get();
}

float PlayerFilter::passFactor(int32_t quality)
{
    static constexpr float factors[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
    if (quality >= 0 && quality <= 10)
        return factors[quality];
    return float(quality / 2);
}

bool PlayerFilter::applyInBands(BitmapSurface& source, const SRECT& sourceRect, BitmapSurface& destination,
                                const SRECT& destinationRect, const SRECT& sourceBounds, const Scale& scale,
                                void* extra, const SRECT* originBand, const RasterServices* services)
{
    if (!source.lockPixels())
        return false;
    if (!destination.lockPixels()) {
        source.unlockPixels();
        return false;
    }
    const int32_t height = destinationRect.ymax - destinationRect.ymin;
    const int64_t area = int64_t(destinationRect.xmax - destinationRect.xmin) * height;
    int threads[maxBandThreads];
    int32_t granted = 0;
    codecs::JobPool* pool = services ? services->jobPool : nullptr;
    if (pool && services->useWorkerThreads && area > bandingThreshold)
        granted = std::clamp(pool->reserveThreads(maxBandThreads, threads, false), 0, maxBandThreads);
    const int32_t rows = height / (granted + 1);
    FilterBandJob jobs[maxBandThreads];
    for (int32_t i = 0; i < granted; ++i) {
        const int32_t top = i * rows;
        const int32_t bottomLoss = height - (i + 1) * rows;
        jobs[i] = FilterBandJob{this,
                                &source,
                                bandOf(sourceRect, top, bottomLoss),
                                &destination,
                                bandOf(destinationRect, top, bottomLoss),
                                sourceBounds,
                                &scale,
                                extra,
                                originBand ? bandOf(*originBand, top, bottomLoss) : SRECT(),
                                originBand != nullptr,
                                &PlayerFilter::applyBand};
        pool->startJob(threads[i], runFilterBand, &jobs[i]);
    }
    const int32_t top = granted * rows;
    const SRECT lastOrigin = originBand ? bandOf(*originBand, top, 0) : SRECT();
    const bool answer = applyBand(source, bandOf(sourceRect, top, 0), destination, bandOf(destinationRect, top, 0),
                                  sourceBounds, scale, extra, originBand ? &lastOrigin : nullptr);
    for (int32_t i = 0; i < granted; ++i)
        pool->waitDone(threads[i]);
    destination.unlockPixels();
    source.unlockPixels();
    return answer;
}

display::SRECT PlayerFilter::destinationIn(const display::SRECT& source, const display::SRECT& grown) const
{
    switch (kind()) {
    case DropShadow:
    case Glow:
    case Bevel:
    case GradientGlow:
    case GradientBevel:
    case DisplacementMap:
        return display::SRECT{grown.xmin - source.xmin, grown.xmax - source.xmin, grown.ymin - source.ymin,
                              grown.ymax - source.ymin};
    default:
        return display::SRECT{source.xmin - grown.xmin, source.xmax - grown.xmin, source.ymin - grown.ymin,
                              source.ymax - grown.ymin};
    }
}

} // namespace render
