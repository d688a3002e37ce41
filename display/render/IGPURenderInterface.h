#pragma once

#include "display/render/GlyphCoverageEngine.h"

#include <cstdint>
#include <memory>

namespace display {

class LayerContent;
class LayerFilters;
class RenderRoot;
class SBitmapCore;
class SCharacter;
class SObject;
class ShapeBuilder;
struct CurveSegment;
struct LayerDraw;
struct MATRIX;
struct RenderTransform;
struct SPOINT;
struct SRECT;

// The subtree of a 3-D layer, drawn on request flat into the layer through matrix (the object's
// twips to the layer's device units).
class Layer3DContent {
public:
    virtual ~Layer3DContent() = default;
    virtual void draw(const MATRIX& matrix) = 0;
    // Where the current target's top-left pixel lies in the stage's device units: a layer's surface
    // further in begins away from the stage's corner.
    virtual SPOINT targetOrigin() const = 0;
    // The filters that act on the flat rendering before it is seen in perspective, and the content
    // scale their pixels count at; none when they act on what the stage shows of the layer.
    virtual LayerFilters* flatFilters() const = 0;
    virtual double contentScale() const = 0;
};

// What the render pass asks of the GPU renderer: one pass covers every dirty rectangle.
class IGPURenderInterface {
public:
    virtual ~IGPURenderInterface() = default;
    virtual void beginPass() = 0;
    // May refuse the frame.
    virtual bool beginFrame(const SRECT* rects, int32_t count, uint32_t clearColour) = 0;
    virtual void endPass() = 0;
    virtual void setPixelScale(int32_t pixelScale) = 0;
    virtual bool hasPendingBatch() const = 0;
    virtual void flushPendingBatch() = 0;

    // Stencil masks: begin one within a scissor (pixels), draw its shapes, end the definition,
    // draw the masked content, pop it.
    virtual bool isDefiningMask() const = 0;
    virtual int32_t maskDepth() const = 0;
    virtual void beginMask(const SRECT& scissor) = 0;
    virtual void endMaskDefinition() = 0;
    virtual void popMask() = 0;
    // Draws the object's shape or morph character from its GPU cache, building it on first use.
    virtual void drawShape(SObject& object, const RenderTransform& rt) = 0;
    // Draws a drawing command buffer, converted on first use and kept with the buffer until its
    // commands change.
    virtual void drawGraphics(const ShapeBuilder& commands, const RenderTransform& rt) = 0;
    // Draws a bitmap shape: its bitmap over the bitmap's rectangle, 20 twips a pixel.
    virtual void drawBitmap(SObject& object, const RenderTransform& rt) = 0;
    // Draws a bitmap's pixels as drawBitmap does a bitmap shape's.
    virtual void drawBitmapPixels(SBitmapCore& /*bitmap*/, bool /*smooth*/, const RenderTransform& /*rt*/) {}
    // A container with a blend mode: its content is drawn into a layer clipped to the rectangle
    // (target pixels) and then blended onto what lies below as one image. False when no layer
    // could be begun: the content then draws in place.
    virtual bool beginLayer(const SRECT&) { return false; }
    virtual void endLayer(int32_t) {}
    // Ends a layer begun for a filtered object: the filters run over it and the result is drawn.
    // Their parameters count pixels at content scale 1: contentScale layer pixels each.
    virtual void endFilteredLayer(LayerFilters&, double /*contentScale*/) { endLayer(1); }
    // A cached layer without filters drawn from its rendering kept in root between frames, rendered again
    // from content only where draw says it changed or moved otherwise than by whole pixels. False when the
    // renderer cannot keep it: the subtree then draws in place.
    virtual bool drawCachedLayer(RenderRoot&, const LayerDraw&, LayerContent&) { return false; }
    // An object with a 3-D transform (rt places it in the target): its content is drawn into a
    // layer of its own and shown through the perspective it is seen with. False when the renderer
    // cannot: the content then draws flat.
    virtual bool drawLayer3D(SObject&, const RenderTransform&, Layer3DContent&) { return false; }
    // Fills a rectangle of target pixels with a colour (ARGB), over what is drawn.
    virtual void fillRect(const SRECT& pixels, uint32_t argb) = 0;
    // Fills a glyph of an embedded font with a colour (ARGB, before rt's colour transform) through
    // matrix (font units to device), its outline starting at shapeStart in the font's movie; the
    // outline is read once and kept with the font. False when the outline is malformed.
    virtual bool drawGlyph(const SCharacter& font, int32_t glyph, int32_t shapeStart, const MATRIX& matrix, const RenderTransform& rt,
                           uint32_t argb) = 0;
    // Fills closed outlines given in device units by winding with a colour (ARGB, before rt's colour
    // transform); they are tessellated at every draw.
    virtual void fillOutlines(const CurveSegment* segments, int32_t count, const RenderTransform& rt, uint32_t argb) = 0;
    // Fills a rectangle (twips) through matrix with a colour (ARGB, before rt's colour transform).
    virtual void fillShapeRect(const SRECT& rect, const MATRIX& matrix, const RenderTransform& rt, uint32_t argb) = 0;
    // Anti-aliased glyphs drawn from coverage images (pixelScale: device units per pixel): each glyph
    // added is queued at once and drawn by the next flushPendingBatch. None where the renderer has
    // no such path; glyphs are then filled from their outlines.
    virtual std::unique_ptr<GlyphCoverageRun> beginGlyphCoverage(int32_t /*pixelScale*/, CoverageFitting /*fitting*/)
    {
        return nullptr;
    }
};

} // namespace display
