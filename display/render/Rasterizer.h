#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace display {

class EdgeBuilder;
class SBitmapCore;
struct ColorTransform;
class GlyphCoverageEngine;
class LayerContent;
class RenderRoot;
class SObject;
class Stroker;
struct LayerDraw;
struct RColor;
struct REdge;
struct RenderTransform;
struct SRECT;
struct TransformStack;

// A pass target that is a platform drawing surface: objects made of solid rectangles are filled
// into it directly. Rectangles in view pixels; the colour premultiplied ARGB.
class DirectSurface {
public:
    virtual ~DirectSurface() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool fillRect(const SRECT& pixels, uint32_t colour) = 0;
};

// What the display side asks of the software rasterizer. The operations keep the rasterizer's
// own names so that its raster context implements this interface as it stands.
class Rasterizer {
public:
    Rasterizer() = default;
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;
    virtual ~Rasterizer();

    // One pass over the target within bounds (device units), clipped to the rectangles.
    virtual void beginPass(const SRECT& bounds) = 0;
    virtual void setClipRects(const SRECT* rects, int32_t count) = 0;
    virtual void paint() = 0;

    // Prepares a fill's paint cache for the context's pixel format; a no-op once prepared.
    virtual void buildCache(RColor& fill) = 0;
    virtual void releaseCache(RColor& fill) = 0;
    // Adds an object's edges and fills to the pass; clip is the enclosing clip fill or null, stack
    // the blend layers the fills are drawn inside (null or empty for none).
    virtual void addColors(REdge* edges, RColor* colours, RColor* clip, const TransformStack* stack) = 0;
    // Takes edges and fills made for the current pass alone, which are added to it as usual: they are freed
    // once the pass is over, when the next one begins or the rasterizer goes.
    virtual void keepUntilPassEnds(REdge* edges, RColor* fills);
    virtual bool hasTarget() const = 0;
    // The target as a platform surface, or null.
    virtual DirectSurface* directSurface() { return nullptr; }
    // Draws what the pass holds so far, before something is drawn straight into the target.
    virtual void flush() {}
    // A stroker whose outline edges go to target; style flags as a second-form line style has them.
    virtual std::unique_ptr<Stroker> newStroker(EdgeBuilder& target, uint16_t styleFlags, uint16_t miterLimit) = 0;
    // Brings root's rendering up to date: the content rendered into a surface of its own unless root keeps
    // a rendering that still holds (what changed, or a scroll's uncovered stripes, rendered again), masked,
    // and the filters run over it in order. False when the layer cannot be rendered so; the caller then
    // draws the subtree plainly.
    virtual bool renderLayer(RenderRoot& /*root*/, const LayerDraw& /*draw*/, LayerContent& /*content*/) { return false; }
    // Whether a rendering blitted source-over into the target gives the pixels the pass would paint for it.
    virtual bool blitsLayers() const { return false; }
    // Paints what the pass holds, so that what goes straight into the target next lands over it.
    virtual void finishPass() {}
    // Puts a Bitmap display object straight into the target where that gives the pixels the pass would
    // paint for it, or finds nothing to draw; false when the pass must draw it. forceGeneral: something
    // acts on each pixel drawn that the object's own transform does not show (a pending clip).
    virtual bool drawBitmapObject(SObject& /*object*/, const RenderTransform& /*rt*/, bool /*forceGeneral*/) { return false; }
    // Drops what the pass holds unpainted when root's rendering, about to go straight into the target, is
    // opaque over the whole pass and so hides it; what follows composites over the target's pixels. False
    // (nothing dropped) when some of the pass would show.
    virtual bool discardHiddenBy(const RenderRoot& /*root*/) { return false; }
    // Puts the rendering renderLayer made into the target: painted straight in (over what the target holds,
    // the pass painted or dropped first), or added to the pass as a bitmap-filled outline. False when it could
    // not be drawn so.
    virtual bool blitToParent(RenderRoot& /*root*/) { return false; }
    virtual bool drawViaRasterizer(RenderRoot& /*root*/, const LayerDraw& /*draw*/) { return false; }
    // The engine that draws small text anti-aliased from glyph coverage images; null when there is none.
    virtual GlyphCoverageEngine* glyphCoverageEngine() { return nullptr; }
    // Makes fill a bitmap fill seen through a perspective mapping: rows u, v and w of pixel
    // (x + offsetX, y + offsetY, 1), u / w and v / w 16.16 bitmap positions (clamped) or texture
    // coordinates with 65536 for 1 (repeated). False where the rasterizer has no such fill.
    virtual bool setProjectedBitmapFill(RColor& /*fill*/, const ColorTransform* /*transform*/, SBitmapCore* /*bitmap*/,
                                        const float (&/*mapping*/)[3][3], float /*offsetX*/, float /*offsetY*/, bool /*clamped*/,
                                        bool /*smooth*/)
    {
        return false;
    }

protected:
    // Frees what keepUntilPassEnds took: as a pass begins, and before what the fills were prepared for goes.
    void releaseKept();

private:
    std::vector<REdge*> keptEdges_;
    std::vector<RColor*> keptFills_;
};

} // namespace display
