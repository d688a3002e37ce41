#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/StackHeadroom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {

class DisplayList;
struct DisplayObjectHandle;
class IGPURenderInterface;
class Layer3DProjector;
class LayerContent;
class RenderRoot;
class RenderPass;
class ShapeBuilder;
class ShapeParser;
struct RColor;
struct RenderTransform;
struct REdge;
struct TransformStack;
struct LayerDraw;
class SCharacter;
class ScriptDisplayObject;
class ScriptThread;
class Scale9Grid;
class ScriptObjectQueries;
struct DrawSpace;
struct NearestPoint;
struct PointerSearch;

// A node of the display tree: every shape, sprite, button, text, bitmap and video on stage, and
// the invisible root of each display list. Children form a singly linked list in depth order.
class SObject {
public:
    enum Flag : uint32_t {
        Changed = 0x1,
        DescendantChanged = 0x2,
        ScriptOwnedTransform = 0x4,
        Drawn = 0x8,
        Visible = 0x10,
        ConstructionStarted = 0x20,
        Busy = 0x40,
        LockRoot = 0x80,
        LockCentre = 0x100,
        IsMask = 0x200,
        CreatedByScript = 0x400,
        ChildIndexStale = 0x800,
        VisibilityFromPlacement = 0x1000,
        ButtonStateMask = 0xe000,
        SelectedForConstruction = 0x10000,
        Detached = 0x20000,
        DepthOrParentChanged = 0x40000,
        NameNotPublished = 0x80000,
        RedrawRequested = 0x100000,
        OwnsCharacter = 0x200000,
        LoadedMovie = 0x400000,
        // Set by every change; telemetry reports it with the object's redrawn region and clears it.
        ChangedThisFrame = 0x800000,
        EdgesOnlyCache = 0x1000000,
        WeakScriptObject = 0x2000000,
        // The cached edges carry a mask tree's clip colour in place of the object's own fills.
        MaskTreeCache = 0x4000000,
        RedrawRequested2 = 0x8000000,
        ScriptRemoval = 0x10000000,
        ForcedUpdate = 0x20000000,
        AwaitingConstruction = 0x40000000,
        ScriptVmTimeline = 0x80000000,
        ChangedSet = Changed | RedrawRequested | RedrawRequested2,
    };
    // Content version of an object outside any timeline.
    static constexpr int32_t versionOutsideTimeline = 30;
    // Depth of children added by script at an index.
    static constexpr int32_t scriptInsertedDepth = -61440;

    SObject();
    ~SObject();
    SObject(const SObject&) = delete;
    SObject& operator=(const SObject&) = delete;

    // The auxiliary record: the shared defaults until the first write.
    const SObjectAuxiliaryData& aux() const { return ownAux_ ? *ownAux_ : sharedDefaults(); }
    bool hasOwnAux() const { return ownAux_ != nullptr; }
    SObjectAuxiliaryData& makeAuxOwn();
    static const SObjectAuxiliaryData& sharedDefaults();

    void setMaskPartner(SObject* partner);
    void setChildListMark(SObject* child);
    void setClipDepth(uint16_t depth);
    void setBlendMode(uint8_t mode);
    void setScale9Grid(const SRECT& grid);
    void setTabIndex(int32_t index);
    void resetTabIndex() { setTabIndex(-1); }
    void setFocusRect(int32_t value);
    void setRatio(uint16_t ratio);
    void setColorTransform(const ColorTransform& ct);
    void set3DLayer(std::unique_ptr<RenderRoot> layer);
    // Null drops the object's own perspective.
    void setProjection(std::unique_ptr<PerspectiveProjection> projection);
    void setCacheAsBitmapMatrix(const MATRIX* m);
    // The cache-as-bitmap matrix in force: the object's own, while it is cached or filtered in 2-D and masks
    // nothing; else null.
    const MATRIX* effectiveCacheMatrix() const;
    SObject* maskPartner() const { return aux().maskPartner; }
    RenderRoot* layer() const { return aux().layer3D.get(); }
    PerspectiveProjection* projection() const { return aux().projection.get(); }
    uint16_t clipDepth() const { return aux().clipDepth; }
    uint16_t ratio() const { return aux().ratio; }
    const ColorTransform& colorTransform() const { return aux().colorTransform; }
    // Drawn through a layer of its own: a render root with layer options, and no clip depth (an object that
    // masks by clip depth never gets a layer).
    bool has3DLayer() const;
    bool has3DMatrix() const;
    // The 3-D transform while the object is a 3-D layer, else null.
    Layer3DRecord* transform3D() const;
    // Makes the object a 3-D layer whose transform is the given matrix (row-vector form, twips)
    // and whose 2-D matrix becomes the identity; nothing when it is one already.
    void make3DLayer(const float transform[16]);
    // The same with the object's 2-D matrix moved into the 3-D transform.
    void make3DLayer();
    // The nearest ancestor that is a 3-D layer, else null.
    SObject* find3DAncestor() const;
    // Makes the containers around 3-D content 3-D layers, so that the content's transforms compose
    // through them: below this object every container holding 3-D content (given an ancestor), and,
    // when this object is 3-D, every container between it and the ancestor.
    void copy3DState(SObject* ancestor);
    // Back to a 2-D object: the 3-D transform goes, the layer root stays.
    void drop3DTransform();
    // The perspective the object is seen with: the nearest own one of the object or a parent; at the
    // stage (its display list's root), the stage's default. Null off every display list. owner, when
    // given, receives the object that holds it.
    PerspectiveProjection* findProjection(const SObject** owner = nullptr) const;
    // Where the centre of a projection this object holds lies (pixels) in the space of its nearest
    // ancestor that is a 3-D layer, of its display list's root or of root, whichever comes first:
    // script gives it in this object's space (its parent's for a 3-D layer, whose own transform is
    // in 3-D), and it is moved through the 2-D matrices and scroll rectangles in between.
    void projectionCentreAbove(const PerspectiveProjection& projection, const SObject* root, float out[2]) const;
    // The stage's default perspective, made on first need and centred again when the stage size changes.
    PerspectiveProjection* ensureStageProjection();
    // out = out x the object's matrix to stage twips (x, y and depth) through its 3-D transform and its
    // parents' 2-D and 3-D ones and their scroll rectangles, up to its display list's root or to root (excluded) when given, without
    // the stage layout. With a projection, on into its eye space: scaled pixels around its centre, the
    // eye at depth 0, as the projection's matrix takes them. With a device point, false when a 3-D layer on
    // the way does not show there (outside its layerBounds, edges inclusive), as it cannot be hit there.
    bool concatenated3DMatrix(Matrix4& out, const PerspectiveProjection* projection = nullptr, const SObject* root = nullptr,
                              const SPOINT* point = nullptr) const;
    // From the identity, the same for an object with a parent or a 3-D layer; false, with the identity,
    // for a 2-D root.
    bool get3DMatrix(Matrix4& out, const PerspectiveProjection* projection = nullptr) const;
    // How many objects below hold a 3-D transform: the walks for 3-D layers inside others skip
    // subtrees without any. Tree edits call count3DLayersInParents(layers3DIn()) once an object is
    // linked under its parent, and with the negated count before it is unlinked.
    int32_t layers3DBelow = 0;
    int32_t layers3DIn() const;
    void count3DLayersInParents(int32_t delta) const;
    // Records the pixel size of the layer's rendering from its bounds in device units; a new size marks
    // the object changed unless a change is pending on it already.
    void setLayerPixelSize(const SRECT& bounds);

    // Script mask assignment; 0 when asked to mask itself, else 1. Null removes the mask.
    int setMask(SObject* mask);

    // Marks a change: flag bits here, the descendant bit on the ancestors, calc on the list.
    void modified(uint32_t bits);
    // Called while the object is linked where the change shows: the parent it leaves, the one it joins.
    void markAncestorsChanged();

    DisplayList* displayList() const;
    int32_t swfVersion() const;
    bool isDescendantOf(const SObject* ancestor) const;
    // The object after this one in depth-first order within root's subtree (root is this object or an
    // ancestor), null after the last; skipSubtree passes over this object's own descendants. Walks that
    // carry nothing from parent to child take it: they need no stack however deep the tree nests.
    SObject* nextInSubtree(const SObject* root, bool skipSubtree = false) const;
    // The first child for a walk that recurses into the children: null where the thread's stack has no room
    // left for another level (StackHeadroom counts the refusal), so deeper content is left out.
    SObject* firstChildInReach() const { return firstChild && StackHeadroom::allowsDescent() ? firstChild : nullptr; }
    bool isScriptVmContent() const;

    ScriptDisplayObject* scriptObject() const { return scriptObject_; }
    void setScriptObject(ScriptDisplayObject* object) { scriptObject_ = object; }

    // The matrix setter keeps the scale, rotation and skew cache from version 9 on.
    void setMatrix(const MATRIX& m);
    double updateTransformCache(bool swf8Rules);
    // First-generation _xscale (2), _yscale (3), _width (8), _height (9), _rotation (10).
    void setScaleProperty(int which, double value, bool swf8Rules);

    void invalidateChildIndex();
    void rebuildChildIndex();
    int32_t numChildren();
    SObject* childAt(int32_t index);

    // The calc step: fresh device bounds and dirty rectangles for every changed object under
    // parentMatrix (device units) and parentColor (the ancestors' colour transforms as the stage composes
    // them); calcFlags carries the changes and states of the ancestors. changeOrigin: the ancestor whose own
    // change calcFlags carry down, if any; grid: the scale-9 grid the parent is drawn with, if any.
    void calcTree(const MATRIX& parentMatrix, const ColorTransform& parentColor, uint32_t calcFlags,
                  SObject* changeOrigin = nullptr, const Scale9Grid* grid = nullptr);
    static constexpr uint32_t calcHidden = 0x20000;
    static constexpr uint32_t calcInsideMask = 0x4000000;
    // Inside a 3-D layer: device bounds are those of the layer's flat rendering, not the stage's.
    static constexpr uint32_t calcInside3D = 0x1000000;

    // Bounds of the character in the object's coordinates, by kind; from version 8 without
    // strokes the edge bounds.
    SRECT getBounds(bool includeStrokes = true) const;
    // The drawing command buffer when the object's kind draws one: shapes, sprites and runtime objects.
    ShapeBuilder* drawingBuffer() const;
    SRECT computeDeviceBounds(const MATRIX& m) const;
    // The bounds of the object's own drawing through m, strokes included.
    SRECT shapeDeviceBounds(const MATRIX& m) const;
    // Bounds of the object and its subtree under m; children follow their own matrices, a scroll
    // rectangle moves and clips what it holds. without3DLayers leaves out the 3-D layers below,
    // which are drawn in layers of their own.
    SRECT subtreeBounds(const MATRIX& m, bool without3DLayers = false) const;
    // What the subtree paints under m: its bounds with every scale-9 grid on the way drawing its corners
    // at their own size, which takes them past the plain bounds where a grid shrinks its content.
    SRECT paintedSubtreeBounds(const MATRIX& m, bool without3DLayers = false) const;
    // The same with grid, or none, the one the object is drawn with under m.
    SRECT paintedSubtreeBounds(const MATRIX& m, const Scale9Grid* grid, bool without3DLayers = false) const;
    // computeDeviceBounds for an object drawn through grid, when it is.
    SRECT gridDeviceBounds(const MATRIX& m, const Scale9Grid* grid) const;
    // The matrix the object's drawing and children are drawn with when m places the object: m itself
    // unless a scroll rectangle moves the content.
    MATRIX contentMatrix(const MATRIX& m) const;
    SRECT contentBounds() const;
    // Object twips to device units through the parents and the stage matrix; false below a 3-D layer. In a
    // draw into bitmap data the chain ends at the drawn object, and the draw's layout stands for the stage matrix.
    bool deviceMatrix(MATRIX& out, const DrawSpace* draw = nullptr) const;
    // Object twips to stage twips through the parent chain and the stage matrix; false at a 3-D layer.
    bool concatenatedMatrix(MATRIX& out) const;
    ColorTransform concatenatedColorTransform() const;
    SRECT pixelBounds() const;
    // Device bounds to whole view pixels at sub-pixel factor s.
    static SRECT pixelRect(const SRECT& device, int32_t s);
    bool hasScale9Grid() const;
    // The grid to draw this object with, or null; inherited is the grid its parent was drawn with.
    const Scale9Grid* scale9GridFor(const MATRIX& parentRenderMatrix, Scale9Grid& out, const Scale9Grid* inherited) const;
    // The object's own grid when placement takes the place of its matrix under outer (the parent's render
    // matrix), or null.
    const Scale9Grid* scale9GridPlacedAt(const MATRIX& placement, const MATRIX& outer, Scale9Grid& out) const;
    // The object's own grid when m (its own matrix included) places it, or null.
    const Scale9Grid* scale9GridUnder(const MATRIX& m, Scale9Grid& out) const;

    // Edges and fills of a shape or morph shape from its records, prepended to the render cache.
    // buildPaint false keeps the fills out of the paint caches; maskMode draws no strokes.
    void buildShapeEdges(ShapeParser& parser, bool buildPaint, bool maskMode);
    void buildMorphEdges(ShapeParser& parser);
    void freeOwnRenderCache();
    // The object's drawing command buffer, made on first use.
    ShapeBuilder& graphics();

    // The render walk. clip is the innermost clip fill (software) or null; flags bit 0 updates
    // the children only.
    static constexpr uint32_t childrenOnly = 0x1;
    void update(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags);
    void updateChild(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags);
    // Renders this clip layer's bracket; returns the first sibling after it.
    SObject* updateClipBracket(RenderPass& pass, const RenderTransform& rt, RColor* clip, uint32_t flags);
    // Builds the character into the render cache (software) or draws it (GPU). drawFlags bit 0:
    // geometry only; maskMode: no strokes.
    void buildAndDraw(const RenderTransform& rt, uint32_t drawFlags, int maskMode);
    // The GPU renderer that draws this object's character, null when the software rasterizer does.
    IGPURenderInterface* drawingGpu() const;
    // Edges and fills for a pass: the render cache's, or a copy the pass's rasterizer keeps.
    struct PassShapes {
        REdge* edges = nullptr;
        RColor* colors = nullptr;
    };
    // Builds the object for pass as buildAndDraw does. While an open pass holds the render cache, the cache
    // stays as it is (rebuilt it would be freed under that pass, added again it would loop the pass's edges)
    // and the shapes are built afresh into a copy that this pass's rasterizer keeps until the pass ends.
    PassShapes shapesForPass(RenderPass& pass, const RenderTransform& rt, int maskMode);
    // Adds shapes to the pass's rasterizer; the render cache, when they are its, is then held by the pass.
    void addToPass(RenderPass& pass, const PassShapes& shapes, RColor* clip, const TransformStack* stack);
    // An open pass holds the render cache: it added the cache's edges or fills.
    bool heldByPass() const;
    // Fills an object made of at most 16 solid rectangles straight into the pass's surface, cut to
    // the enclosing clips when they are all rectangles.
    bool fillRectsDirect(RenderPass& pass, RColor* clip);
    // True when every clip of the chain is one axis-aligned rectangle; out receives their
    // intersection in view pixels (then true only when it is not empty). searchSiblings lets the
    // clip layers before an object count as the producers of its clips.
    bool clipRectangle(const RColor* clip, SRECT* out, bool searchSiblings) const;
    // True when the subtree's shapes are axis-aligned rectangles; rect (device units) grows to their
    // union, and nested stays set while each lies inside or around the ones before it (the union is
    // then their exact shape).
    bool maskRectangle(bool& nested, SRECT& rect) const;
    // Adds the subtree's clip edges, which carry clip, to the pass again, after a flush ended the pass that
    // held them.
    void addMaskEdges(RenderPass& pass, RColor* clip) const;
    // Re-adds the clips of the chain clip, which this object is drawn under, through the masks and clip
    // layers that make them.
    void restoreClips(RenderPass& pass, RColor* clip) const;
    // Drawing goes straight into the pass's target next: what the pass holds is painted first, and the
    // clips of the chain clip are added again for what follows.
    void beginDirectDraw(RenderPass& pass, RColor* clip) const;
    // Draws this object's cached or filtered layer in place of its subtree; false when it has none or
    // the rasterizer cannot draw it (the subtree is then drawn plainly). alphaMask, when given, is the
    // layer of the object's mask, whose rendering masks the content per pixel; shapeMask, when given, places
    // the parent of a mask whose shapes clip the content (pass units); renderOnly brings the layer up to date
    // without drawing it.
    bool drawLayer(RenderPass& pass, const RenderTransform& rt, RColor* clip, const RenderRoot* alphaMask, bool renderOnly,
                   const RenderTransform* shapeMask = nullptr);
    // On the GPU an object with a 3-D transform is drawn as a layer seen in perspective (rt places it);
    // false when the renderer cannot, and the subtree is then drawn flat.
    // On the software path it answers only whether the pass has nothing to draw of it here: nothing of
    // it shows in the pass, or it lies inside another 3-D layer, after which draw3DLayersInside
    // draws it (drawLayer draws an outer one).
    bool drawLayer3D(RenderPass& pass, const RenderTransform& rt);
    // Software path, after an outer 3-D layer (rt places it as the render walk does): the 3-D layers
    // inside it, each through its own 3-D transform and its parents' together, over what it drew.
    void draw3DLayersInside(RenderPass& pass, const RenderTransform& rt, RColor* clip);
    // Opens the object's blend layer on own, its transform, as the render walk does (rt: its parent's).
    void pushBlendLayer(RenderPass& pass, const RenderTransform& rt, RenderTransform& own) const;
    // A 3-D layer with 3-D layers inside whose filters or blend mode act on those too: it is drawn
    // flattened, its subtree rendered as the stage shows it into a surface of its own.
    bool isFlattened3DLayer() const;
    // A 3-D layer that is not inside another below root (the stage's when null): the one drawn in
    // perspective onto the stage.
    bool isOuter3DLayer(const SObject* root = nullptr) const;
    // Where 3-D layers land on the stage, from the player; null without one.
    const Layer3DProjector* layer3DProjector() const;
    // When both this object and its mask are cached or filtered layers without opaque backgrounds, on
    // the software path: renders the mask's layer (maskParent places the mask's parent) and returns it,
    // for its alpha to mask this layer. Null otherwise: the mask clips by its shapes.
    const RenderRoot* renderAlphaMask(RenderPass& pass, const RenderTransform& maskParent);
    // The union of the device bounds of this object and of its shown descendants, with what the
    // filters of filtered descendants paint, within scroll rectangles and over opaque backgrounds.
    SRECT shownSubtreeBounds() const;
    // What a 3-D layer's flat rendering holds: the same without the 3-D layers inside, which are
    // drawn in their own.
    SRECT flatSubtreeBounds() const;
    // Adds the scroll clip and the opaque background of a layer drawn without its surface (rt places the
    // object) and returns the clip its content is drawn under; content becomes the content's transform.
    // gpuMask tells the caller to pop the GPU mask the clip pushed.
    RColor* drawUnlayered(RenderPass& pass, const RenderTransform& rt, RColor* clip, RenderTransform& content,
                          bool& gpuMask);
    // The scroll rectangle as a clip (quad: its corners where m places them) that the content is drawn
    // under; returns that clip. On the GPU a mask is pushed instead and gpuMask set.
    RColor* addScrollClip(RenderPass& pass, const MATRIX& m, const SPOINT (&quad)[4], RColor* clip, bool& gpuMask);
    // Brings the software rendering of this object's layer up to date for draw; false when the rasterizer
    // cannot render it.
    bool renderLayer(RenderPass& pass, const LayerDraw& draw, LayerContent& content);
    // The scale-9 grid (in, or null) that this layer's subtree is drawn through inside its surface, whose
    // top-left corner lies at origin in the device units of the grid's outer matrix; null without a grid.
    const Scale9Grid* layerTransformStack(const Scale9Grid* in, SPOINT origin, Scale9Grid& out) const;
    // Marks device (the stage's device units) changed in every layer this object is drawn inside (the
    // layers of its ancestors that draw through their surfaces).
    void invalidateInLayers(const SRECT& device) const;
    // The root whose pixels the object's own drawing lands in: its layer's while that draws through its
    // surface, else the one that draws the object.
    RenderRoot* drawingRoot() const;
    // Marks device (the stage's device units) dirty as the render root sees it and changed in the layers
    // around the object.
    void invalidateArea(const SRECT& device) const;
    // Builds this subtree as one mask whose edges carry clipColor; returns false on the GPU path.
    void buildMaskTree(RenderPass& pass, const RenderTransform& rt, RColor* clipColor);

    // ---- The layer bounds pass ----
    // The object had a layer of its own at its last layer update.
    bool hadLayerLastRender() const;
    // Brings every layer of the subtree up to date with its device bounds (parentMatrix places the object
    // in device units) and adds the subtree's device bounds to bounds when given; grid is the scale-9 grid
    // the parent is drawn with, if any.
    void calcLayerBounds(const MATRIX& parentMatrix, SRECT* bounds, const Scale9Grid* grid = nullptr);
    // The subtree draws with a fill of chain (linked through next).
    bool usesCacheOf(const RColor* chain) const;

    // Hit tests at a device point. own is this object's render matrix, parentMatrix its parent's;
    // nearest, when given, also gathers the point nearest to a touch.
    // The device point of a 3-D layer's flat rendering (own places it flat) that shows at p, which lies
    // in the flat rendering of flatOf, a 3-D layer around it, or on the stage (null); false when
    // nothing of the layer shows there. Other objects keep p.
    bool flatPointOf3DLayer(const MATRIX& own, SPOINT& p, const SObject* flatOf) const;
    bool hitTestPoint(const MATRIX& own, const Scale9Grid* grid, SPOINT p, NearestPoint* nearest, bool asButton);
    // The winding count of a clip layer's subtree: with asMask this object when hit; otherwise the
    // sibling to go on with, its next one when hit, else the first after its bracket.
    SObject* hitTestWinding(const MATRIX& parentMatrix, SPOINT p, bool asMask);
    // A sprite that behaves as a button: script button mode, or first-generation mouse handlers.
    bool hasButtonHandlers() const;
    // The topmost object of this subtree hit at p, or null; collected, when given, receives every
    // hit object that has a script object, in search order. p lies in the flat rendering of flatOf,
    // a 3-D layer around the object, or on the stage (null). parentGrid: the scale-9 grid the parent is
    // drawn with, which its shapes are hit through as they are drawn.
    SObject* hitTestCollect(const MATRIX& parentMatrix, SPOINT p, NearestPoint* nearest, bool force,
                            std::vector<SObject*>* collected, const SObject* flatOf = nullptr,
                            const Scale9Grid* parentGrid = nullptr);
    // The interactive object of this subtree that receives a pointer event at the search's point.
    void findPointerTarget(PointerSearch& search, const MATRIX& parentMatrix);
    bool parentIsButton() const;
    // Takes part in keyboard focus; tabIndex receives the object's index (-1 none, and for a root).
    bool isTabEnabled(int32_t* tabIndex) const;
    bool inButtonModeSprite() const;
    // The script natives' answers about this object's script side, or null without them.
    ScriptObjectQueries* scriptQueries() const;

    int32_t kind = -1;
    SObject* parent = nullptr;
    SObject* nextSibling = nullptr;
    SObject* firstChild = nullptr;
    // The instance name; empty with hasName false stands for the undefined value.
    std::string name;
    bool hasName = false;
    SCharacter* character = nullptr;
    int32_t depth = 0;
    uint32_t flags = 0;
    std::vector<SObject*> childIndex;
    MATRIX matrix;
    int32_t childIndexCount = 0;
    double rotation = 0;
    int32_t rotationFixed = 0;
    int32_t skewFixed = 0;
    double xScale = 100;
    double yScale = 100;
    SRECT deviceBounds;
    ScriptThread* timeline = nullptr;
    RenderRoot* renderRoot = nullptr;
    // The cached rasterizer data, owned: edges and the fills they reference.
    REdge* edges = nullptr;
    RColor* colors = nullptr;
    // The render pass that last added the render cache (RenderPass::mark), 0 for none.
    uint64_t passMark = 0;
    // A sprite's own timeline, deleted with the object.
    std::unique_ptr<ScriptThread> ownTimeline;
    // Where the script side's keeper lists this node, 0 when it does not.
    uint32_t keeperSlot = 0;
    // The keeper's last pass before a sweep that found this node at a tree's top.
    uint32_t keeperVisit = 0;
    // The weak handle capture devices' consumer lists name the object by; null until first used.
    DisplayObjectHandle* handle = nullptr;

private:
    // A change of the object itself can change what it draws, not only where and how it is composited.
    bool ownChangesRedraw() const;
    // Nothing the layer draws changed since the last bounds pass and w has the same linear part: the
    // bounds that pass found hold, moved with the object.
    bool keepsLayerBounds(const RenderRoot& root, const MATRIX& w) const;
    // The object is drawn into the surface of an enclosing layer.
    bool insideLayer() const;
    SRECT shownBounds(bool projected) const;
    // subtreeBounds, with the grids taken into account when throughGrids is set; grid is the one this
    // object is drawn with.
    SRECT measureSubtree(const MATRIX& m, bool without3DLayers, bool throughGrids, const Scale9Grid* grid) const;
    // The calc step of a scroll rectangle or an opaque background: the stage area they held and the
    // one they hold now are dirty.
    void updateVisibleRect(RenderRoot& root, const MATRIX& m, bool hidden, const SObject* changeOrigin);
    // Fill bounds under m grown by the stroke width the mode asks for (bit 0 scaling, bit 1 non-scaling strokes).
    SRECT strokeExpanded(const MATRIX& m, const SRECT& fill, const SRECT& stroke, uint32_t mode) const;

    std::unique_ptr<SObjectAuxiliaryData> ownAux_;
    ScriptDisplayObject* scriptObject_ = nullptr;
};

} // namespace display
