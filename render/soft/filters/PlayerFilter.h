#pragma once

#include "display/Geometry.h"
#include "render/soft/filters/GpuResourceNode.h"

#include <cstdint>
#include <memory>

namespace render {

class BitmapSurface;
class FilterRenderer;
class GpuFilter;
struct RasterServices;

// A display filter as the engine keeps it: one of the kinds below, behind one interface that the layer
// rendering, the bitmap data natives and the GPU renderer share. Filters of a display object are linked
// into its FilterList, which owns them.
class PlayerFilter : public GpuResourceNode {
 public:
    enum Kind : int32_t {
        DropShadow = 0,
        Blur = 1,
        Glow = 2,
        Bevel = 3,
        GradientGlow = 4,
        Convolution = 5,
        ColorMatrix = 6,
        GradientBevel = 7,
        DisplacementMap = 8,
        Shader = 10,
    };
    // Output pixels per unit of the filter's parameters.
    struct Scale {
        double x = 1;
        double y = 1;
    };
    // Above this many destination pixels the work is split into bands over background threads.
    static constexpr int64_t bandingThreshold = 4000;
    static constexpr int32_t maxBandThreads = 15;

    PlayerFilter();
    ~PlayerFilter() override;

    void releaseGpuResources() override;
    int32_t resourceState() const override { return 0; }

    virtual int32_t kind() const = 0;
    // The rectangle the filter can paint when it filters rect; every pixel of growth times unitsPerPixel.
    virtual void growBounds(const display::SRECT& sourceBounds, const display::SRECT& rect, display::SRECT& out,
                            int32_t unitsPerPixel, const Scale& scale) const = 0;
    // Filters the source region into the destination region; false when it cannot run.
    virtual bool apply(BitmapSurface* source, const display::SRECT& sourceRect, BitmapSurface* destination,
                       const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
                       const RasterServices* services) = 0;
    // The kernel for one band of rows; extra and originBand carry what a kind needs.
    virtual bool applyBand(BitmapSurface& source, const display::SRECT& sourceBand, BitmapSurface& destination,
                           const display::SRECT& destinationBand, const display::SRECT& sourceBounds, const Scale& scale,
                           void* extra, const display::SRECT* originBand) = 0;
    virtual const char* scriptClassName() const = 0;
    // The destination rectangle apply takes when source filters into a surface of exactly the grown size,
    // its top-left pixel where the grown rectangle's lands: the shadow family and the displacement map
    // take the grown rectangle, less the margin they add themselves, the other kinds the place the source's
    // pixels land. Moved by the same amount, it lands the output anywhere else.
    display::SRECT destinationIn(const display::SRECT& source, const display::SRECT& grown) const;
    // Same kind and parameters, linked nowhere, without a GPU counterpart.
    virtual std::unique_ptr<PlayerFilter> clone() const = 0;
    // Same kind and every parameter equal.
    virtual bool equals(const PlayerFilter& other) const = 0;

    // The renderer's counterpart, made on first use; the filter joins the renderer's resource list.
    GpuFilter* getGpuFilter(FilterRenderer& renderer);
    GpuFilter* gpuFilter() const { return gpuFilter_.get(); }

    // How far a box blur of this many passes widens.
    static float passFactor(int32_t quality);

    // Links of the owning FilterList; busy guards the list's first filter against re-entrant conversion.
    PlayerFilter* nextFilter = nullptr;
    PlayerFilter* previousFilter = nullptr;
    uint8_t busy = 0;

 protected:
    // The shared band splitting of apply: the calling thread takes the last band and waits for the others.
    // Answers the calling thread's applyBand, or false when a surface does not lock.
    bool applyInBands(BitmapSurface& source, const display::SRECT& sourceRect, BitmapSurface& destination,
                      const display::SRECT& destinationRect, const display::SRECT& sourceBounds, const Scale& scale,
                      void* extra, const display::SRECT* originBand, const RasterServices* services);

 private:
    std::unique_ptr<GpuFilter> gpuFilter_;
};

} // namespace render
