#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/Layer3DRecord.h"
#include "display/LayerFilters.h"
#include "display/LayerSurfaces.h"

#include <cstdint>
#include <memory>

namespace display {

class DisplayList;
class Rasterizer;
class RenderPass;
class SObject;
struct LayerDraw;
struct RenderTransform;
struct RColor;
struct REdge;

// The raster context a render root embeds: its sub-pixel factor and raster switches.
struct RasterContext {
    int32_t pixelScale = 1;
    uint32_t rasterFlags = 0;
    uint8_t antiAlias = 0;
    bool changed = false;
};

// The layer switches scripts and placements set on a render root, copied as one block.
struct LayerOptions {
    uint32_t flags = 0;
    // The scroll rectangle in twips, while the ScrollRect flag is set.
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t scrollWidth = 0;
    int32_t scrollHeight = 0;
    // The opaque background's colour in the low three bytes.
    uint32_t background = 0xffffffff;
    bool operator==(const LayerOptions&) const = default;
};

// A drawing target as the render root sees it: its size in pixels and its mode word.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual bool usable() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual int32_t modeWord() const { return 0; }
};

// A render root: the display list's, or an object's layer. It holds the owning list, the layer
// switches, the layer's measures and kept rendering, and the dirty region of what it draws.
class RenderRoot {
public:
    enum LayerFlags : uint32_t {
        CacheAsBitmap = 0x2,
        OpaqueBackground = 0x4,
        ScrollRect = 0x8,
        Filters = 0x10,
        Matrix3D = 0x20,
        AnyLayer = 0x3e,
    };
    static constexpr int maxDirty = 4;
    static constexpr int32_t noTargetMode = 3;
    // Stage size in pixels without a usable target.
    static constexpr int32_t defaultStagePixels = 2000;

    // renderFlags: the size warning was given for the layer's present size.
    static constexpr uint32_t sizeWarned = 0x40;

    // Both option copies start as layerOptions (the defaults without).
    explicit RenderRoot(DisplayList* list, const LayerOptions* layerOptions = nullptr);
    ~RenderRoot();
    RenderRoot(const RenderRoot&) = delete;
    RenderRoot& operator=(const RenderRoot&) = delete;

    bool scrolls() const { return (options.flags & ScrollRect) != 0; }
    // The filters switch is on over a list that holds some.
    bool hasFilters() const { return filters && (options.flags & Filters) && filters->count() > 0; }
    bool paintsBackground() const { return (options.flags & OpaqueBackground) != 0; }
    // The scroll rectangle in the object's own coordinates, its origin at the object's.
    SRECT scrollBounds() const;
    // The matrix the object's content is drawn with under m (device units, raster scale s): m with the
    // scroll origin taken off, in whole pixels so that a scrolled rendering can be shifted.
    MATRIX contentMatrix(const MATRIX& m, int32_t s) const;
    // Whether the device point can hit the object's drawing or children through this layer: inside the
    // layer's rectangle (not asked with skipBounds, when that may not be current) and, as clipPoint (for a
    // 3-D layer the point in its flat rendering), inside the scroll rectangle as drawn. out places the
    // object and becomes the matrix its content is hit with.
    bool hitLayerClip(const SObject& object, MATRIX& out, SPOINT point, SPOINT clipPoint, bool skipBounds) const;
    // The background as a solid fill's colour: opaque, its red, green and blue from the options.
    uint32_t backgroundArgb() const { return 0xff000000u | (options.background & 0xffffff); }
    // Frees the clip and background fills a pass built for the layer drawn inline.
    void releaseInlineFills();

    void setTarget(RenderTarget* surface);
    void updateStageRect();
    // Adds r (device units) to the dirty region; expand grows it by two pixels first.
    void invalidateRect(const SRECT& r, bool expand = true);
    void clearDirty();
    void addChangedRect(const SRECT& r);
    void clearChanged();
    // Forced, or only a pair whose union is smaller than their summed areas; true when merged.
    static bool mergeCheapestPair(bool forced, int32_t& count, SRECT* rects, int32_t* areas);
    // Merges what overlaps enough, then splits every overlapping pair into two disjoint ones.
    static void prepareRects(int32_t& count, SRECT* rects, int32_t* areas);
    static int32_t area(const SRECT& r);
    // A layer's subtree bounds (device units) as its surface holds them: snapped outwards to the
    // raster grid s; content of version 8 or lower reaches s - 1 further right and down. Nothing drawn
    // is the rectangle (0, 0, 0, 0), not an empty one.
    static SRECT snapLayerBounds(const SRECT& bounds, int32_t s, int32_t swfVersion);

    // Drawing the layer's rendering into a software pass (draw as the layer was rendered for it): a
    // straight blit where that gives the pass's own picture, else through the rasterizer.
    bool canBlitDirect(const Rasterizer& raster, const LayerDraw& draw) const;
    // The opaque background takes in the whole of a stage pass: blitted, the layer hides what the pass holds.
    bool coversPass(const RenderPass& pass) const;
    bool blitToParent(Rasterizer& raster);
    bool drawViaRasterizer(Rasterizer& raster, const LayerDraw& draw);
    // The opaque background under the content of a layer drawn inline, inside clip: over local (the
    // object's coordinates, rt places them) when not empty, else over visible (the pass's device units);
    // quad is that area's outline in the pass.
    void paintBackground(RenderPass& pass, const RenderTransform& rt, const SRECT& local, const SRECT& visible,
                         const SPOINT (&quad)[4], RColor* clip);
    // Device units per pixel of the layer's sizes: its display list's raster scale.
    int32_t rasterScale() const;

    // The layer update of the calc step, for the layer of object, m and color placing it on the stage, shown its
    // caller's flag (the object is visible), changeOrigin the object whose change reached it: marks the
    // areas the layer painted and paints dirty, decides whether its kept surface can serve (none while
    // the layer lies wholly off the view) and whether it must be rendered again (true, also when it keeps
    // no surface), and records what the next update compares.
    bool updateLayer(SObject& object, const MATRIX& m, const ColorTransform& color, bool shown, const SObject* changeOrigin);
    // Releases the kept renderings, except one being rendered; reset also has the layer stop using a surface
    // until its next update.
    void dropCache(bool reset);
    // Drops a kept rendering whose surface no longer fits the layer's size; true when one went.
    bool releaseSurfaces();

    // renderFlags bits of the layer update: shown at the previous update, filtered at the previous update,
    // a redraw is forced (the object's own change asked for it; cleared by the update).
    static constexpr uint32_t shownBefore = 0x4;
    static constexpr uint32_t filteredBefore = 0x10;
    static constexpr uint32_t redrawForced = 0x20;
    // The object is drawn through the layer's surface in this frame.
    bool useSurface = false;
    // The root that draws the object, at the previous update; only compared, never followed.
    const RenderRoot* sharedResource = nullptr;
    // What the content was rendered into the surface with, and what the surface was composited with, at
    // the previous update.
    MATRIX renderedMatrix;
    ColorTransform renderedColor;
    MATRIX drawnMatrix;
    ColorTransform drawnColor;

    DisplayList* displayList;
    bool needsRedraw = true;
    // The changes the calc step found in the mask whose shapes clip the layer's content inside it (its own, or
    // its subtree's): part of what the layer's kept rendering was masked with.
    uint32_t maskChanges = 0;
    LayerOptions options;
    bool filtersChanged = false;
    // The filters script assigned; made on first assignment.
    std::unique_ptr<LayerFilters> filters;
    // The 3-D transform of a 3-D layer (objects below it are projected); null for a 2-D layer.
    std::unique_ptr<Layer3DRecord> matrix3D;
    // What the layer paints on its target in device units: for a filtered layer its filters' output.
    SRECT layerBounds;
    // The pixel size the layer's rendering must have on the stage: its filters' output, or its content
    // when it has none. The player's bitmap size rule is asked of it.
    int32_t filteredWidth = 0;
    int32_t filteredHeight = 0;
    // What changed inside the layer since it was last drawn, in the stage's device units: the parts of
    // its kept rendering to render again (at most maxDirty: beyond, the pair whose union adds least
    // merges) and their union.
    SRECT changedRect;
    int32_t changedCount = 0;
    int32_t changedAreas[maxDirty] = {};
    SRECT changedRects[maxDirty];
    // Where the scroll rectangle or the opaque background lies on the stage (device units), while
    // either is set: what changes when they change. Not what the whole layer covers: that is layerBounds.
    SRECT visibleRect;
    // The scroll clip and the background of a layer drawn inline, built for one pass.
    RColor* scrollFill = nullptr;
    REdge* scrollEdges = nullptr;
    RColor* backgroundFill = nullptr;
    REdge* backgroundEdges = nullptr;
    uint32_t renderFlags = 0;
    // The rendered layer between frames; made by the rasterizer on first use.
    std::unique_ptr<LayerSurfaces> surfaces;
    // The GPU renderer's kept rendering of the layer, apart from the rasterizer's: a draw into bitmap data
    // renders the same layer in software.
    std::unique_ptr<LayerSurfaces> gpuSurfaces;
    RasterContext raster;

    RenderTarget* target = nullptr;
    int32_t targetMode = noTargetMode;
    bool targetBorrowed = false;
    bool regionEnabled = false;
    bool suspended = false;
    SRECT stageRect;
    SRECT dirtyBounds;
    int32_t dirtyCount = 0;
    int32_t dirtyAreas[maxDirty] = {};
    SRECT dirtyRects[maxDirty];

    // ---- The layer bounds pass: what it measures of a layer, and the answers built on it ----
    // renderFlags: making a surface failed (no caching from then on); the next filter pass must cover the
    // whole surface (it, like redrawForced, keeps the bounds pass from taking a layer's bounds from its last
    // pass); a 3-D layer drawing into this root was met in the current pass.
    static constexpr uint32_t surfaceFailed = 0x2;
    static constexpr uint32_t fullFilterPass = 0x8;
    static constexpr uint32_t meets3DLayer = 0x200;
    struct Scale {
        double x = 1;
        double y = 1;
    };
    // The display list's content scale; (1, 1) without a list.
    Scale contentScale() const;
    // in, then twips to the surface's pixels at this root's raster and content scale.
    void pixelScaleMatrix(const MATRIX& in, MATRIX& out) const;
    // Records the layer measured under w: bounds (the subtree under w, device units) becomes the area the
    // layer covers (its scroll rectangle, or its turned background), deviceBounds that area relative to the
    // object's origin on the raster grid, filterBounds it grown by the filters.
    void updateLayerBounds(const MATRIX& w, SRECT& bounds, bool projected);
    // Hands the layer's changed rectangles, grown by its filters, to the root it is drawn into.
    void invalidateFilteredDirty(RenderRoot& parent);
    // The layer is to be drawn without a surface of its own: it needs none, making one failed, or the
    // player's bitmap size rule refuses its sizes.
    bool cannotUseSurface() const;
    // The layer may show in the view: what the topmost ancestor drawn through its surface occupies, or the
    // object's own layer, reaches the view's client rectangle (pixels at shift).
    bool isOnScreen(const SObject& object, int32_t shift) const;

    // The options at the last layer update.
    LayerOptions previousOptions;
    // The object's matrix to device units with the translation moved to the surface's top-left corner.
    MATRIX surfaceMatrix;
    // The subtree's device bounds relative to the object's origin, snapped to the raster grid; the same grown
    // by the filters; the scroll rectangle or turned background to paint, in the object's coordinates.
    SRECT deviceBounds;
    SRECT filterBounds;
    SRECT opaqueRect;
    // The pixel size the main surface must have, and where its top-left corner lies (device units).
    int32_t surfaceWidth = 0;
    int32_t surfaceHeight = 0;
    int32_t surfaceOriginX = 0;
    int32_t surfaceOriginY = 0;
    // The target pixels the subtree covers as the bounds pass measured it under w (the object's matrix there),
    // at the phase w places it; empty when nothing is drawn.
    SRECT surfacePixels(const MATRIX& w) const;
    // The pixels the layer's rendering takes for its content's pixels: its filters' output, or those pixels.
    SRECT filteredPixels(const SRECT& content) const;
    // Device units per pixel as a shift: 4 for 16, 3 for 8, else half the raster scale.
    static int32_t subpixelShift(int32_t s) { return s == 16 ? 4 : s == 8 ? 3 : s >> 1; }
};

} // namespace display
