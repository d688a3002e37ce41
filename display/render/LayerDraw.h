#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"

namespace display {

class BitmapCache;
class Rasterizer;
class RenderRoot;
class RenderPass;
class SObject;
struct RenderTransform;
struct DrawSpace;
struct RColor;
struct TransformStack;

// The subtree of a layer, drawn on request into the rasterizer of the layer's own surface.
class LayerContent {
public:
    virtual ~LayerContent() = default;
    // Adds what of the subtree meets pixels (in the pixels of the pass the layer is drawn into) to layer,
    // whose device units start at origin (the surface's top-left corner in the device units of that pass).
    virtual void draw(Rasterizer& layer, const SPOINT& origin, const SRECT& pixels) = 0;
    // The same through the pass's GPU renderer, into the target it has made current for the layer.
    virtual void drawOnGpu(const SPOINT& /*origin*/, const SRECT& /*pixels*/) {}
    // The layer's pass is painted: what the subtree built for it goes while that rasterizer lives.
    virtual void release() = 0;
};

// The whole-pixel move (factor device units a pixel) from one render matrix to another; false when the linear
// parts differ or the translation moves by a fraction of a pixel, which would draw the content at another phase.
bool wholePixelMove(const MATRIX& from, const MATRIX& to, int32_t factor, SPOINT& move);

// The matrix a cached or filtered 2-D layer keeps its content under when scripts gave it one: from the object's
// twips to its surface's device units. Its scroll rectangle and opaque background are laid out in that space too.
bool ownSurfaceMatrix(const SObject& object, MATRIX& out);

// The object is cached or filtered in 2-D on the software path: a mask that clips by its shapes clips its
// content inside its layer, before the filters, rather than its rendering.
bool masksInsideLayer(const SObject& object, const RenderPass& pass);

// Adds the mask's shapes to the pass (rt places the mask's parent there) as the clip of what follows, inside clip.
RColor* addSoftwareMask(SObject& mask, RenderPass& pass, const RenderTransform& rt, RColor* clip);

// Draws object's subtree without a layer of its own: its scroll clip and background, then its content
// under them (rt: its own transform, flags: the render walk's).
void drawWithoutLayer(SObject& object, RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags);

// Where a 3-D layer shows, in the stage's device units or in those of draw's target: its content
// projected, and the 3-D layers inside it where they show; without the projection maths, where it would
// lie flat. On the stage during a calc step, what that step's bounds pass recorded.
SRECT projectedBounds(const SObject& object, const DrawSpace* draw = nullptr);
// A 3-D layer's content (local twips) as far as its filters spread it in its flat rendering, which flat places (twips
// to device units, s a pixel): the part of the layer its projection shows.
SRECT filteredFlatContent(const SObject& object, const SRECT& content, const MATRIX& flat, int32_t s);
// The same as far as the filters of a flattened layer spread it.
SRECT shownProjectedBounds(const SObject& object, const DrawSpace* draw = nullptr);
// The bounds pass records projectedBounds for the rest of its calc step; the 3-D layers inside have
// recorded theirs.
void recordProjectedBounds(const SObject& object);

// A mask whose shapes clip a layer's content inside the layer, as the layer was rendered with it: the mask,
// its changes (RenderRoot::maskChanges) and the matrix of its parent with the translation taken relative to the
// layer's matrix. A rendering kept with the same state and moved by whole pixels is masked as rendered anew.
struct ShapeMaskState {
    const SObject* mask = nullptr;
    uint32_t changes = 0;
    MATRIX place;

    bool operator==(const ShapeMaskState&) const = default;
};

// One cached or filtered layer drawn into a pass.
struct LayerDraw {
    // The subtree's pixels on the target and the object's render matrix: the layer renders again
    // when changed is set, or when they differ from its last render other than by a move of whole
    // pixels.
    SRECT contentPixels;
    MATRIX matrix;
    bool changed = false;
    // How far a scroll rectangle moves the content against the matrix, in whole pixels: a change of it
    // alone shifts the kept rendering and renders only the stripes it uncovers.
    SPOINT scroll;
    // A change of scroll may shift the kept rendering: under a turned matrix, or with the scroll rectangle's
    // outline between pixels, it renders whole.
    bool scrollShifts = false;
    // Pixels of the target where something inside the layer changed since it was last drawn, in up to
    // maxChanged parts: only they render again when the rest of the kept rendering holds.
    static constexpr int maxChanged = 4;
    SRECT changedPixels[maxChanged];
    int32_t changedCount = 0;
    // The layer's filters run over the content; without, the content is kept as it is. Their parameters
    // are in pixels at content scale 1: contentScale output pixels each.
    bool filtered = false;
    double contentScale = 1;
    // Where the rendering is kept between frames (null: kept outside any cache), and the object's
    // character kind, which decides whether the cache may evict it.
    BitmapCache* cache = nullptr;
    int32_t characterKind = 0;
    // A layer cached under a matrix of its own: contentPixels and matrix are in its surface's space, and
    // placement maps that space's device units into the pass's.
    bool placed = false;
    MATRIX placement;
    // How the filtered result joins the pass.
    ColorTransform colorTransform;
    // The object's colour transform when an unfiltered layer draws it into its content (it changes more than
    // alpha, so applied to the rendering it would differ where shapes overlap): the kept rendering holds
    // only while it stays the same.
    ColorTransform contentColor;
    RColor* clip = nullptr;
    const TransformStack* stack = nullptr;
    // The layer of the object's mask, rendered already in this pass: its rendering's alpha masks the
    // content before the filters run.
    const RenderRoot* alphaMask = nullptr;
    // The mask that clips the content inside the layer, if any.
    ShapeMaskState shapeMask;
    // A mask's layer is brought up to date, not drawn.
    bool renderOnly = false;
    // An outer 3-D layer: the rendering holds the object's subtree flat, as matrix places it, and is
    // shown where the object's 3-D transform and perspective put it. origin is where the target's
    // device units start in the stage's.
    const SObject* projected = nullptr;
    SPOINT origin;
    // A flattened 3-D layer: the rendering holds the object's subtree as the stage shows it, the 3-D
    // layers inside included, for the filters and blend mode to act on as a whole.
    bool flattened = false;
    // The pass's bitmap-data drawing, if any (see RenderPass).
    const SObject* drawRoot = nullptr;
    MATRIX drawMatrix;
    SRECT drawStage;
};

} // namespace display
