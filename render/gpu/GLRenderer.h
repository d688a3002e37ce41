#pragma once

#include "display/render/IGPURenderInterface.h"
#include "render/gpu/GPUCacheList.h"
#include "render/gpu/GPUMorphPath.h"
#include "render/gpu/GPUShapeBuilder.h"
#include "render/gpu/TexturePixelFormat.h"
#include "render/gpu/ProgramSet.h"
#include "render/soft/filters/FilterRenderer.h"
#include "render/soft/filters/GpuResourceNode.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace display {
class SBitmapCore;
class SCharacter;
class ShapeBuilder;
struct ColorTransform;
struct CurveSegment;
struct MATRIX;
struct RenderTransform;
struct SRECT;
struct TransformStack;
} // namespace display

namespace render {

class BitmapTextureCache;
class GPUGlyphCoverage;
class GPUImageAtlas;
class GPUShapeList;
class GPUTexture;
class GradientRamp;
class Layer3D;
class OffscreenTarget;
class RenderTargetNode;
class RendererTexture;
struct GLCapabilities;
class ShaderCompilerBase;
class TextureOwner;
class ShaderProgram;
class VertexBuffer;
struct GPUBitmapFill;
struct GPUFill;
struct GPUGradientFill;
struct GPULineStyle;
struct GPUScale9;

// Draws the display list's primitives through OpenGL ES 2: a stack of render targets with clip
// rectangles and deferred clears, depth layers that draw overlapping triangles once, nested masks
// in the stencil bits, fixed-function blend state, and programs set up per draw from the snippet
// cache. Every GL state is sent only when it changes. While the context is lost, set-ups answer
// true and draws return at once, with no GL call. As the display list's GPU render interface it
// draws frames into the target its display context gives it, building shapes into its geometry
// cache on first use.
class GLRenderer final : public display::IGPURenderInterface, public FilterRenderer
{
public:
    // The budget of the geometry cache in bytes.
    static constexpr uint32_t kGeometryBudget = 20971520;

    GLRenderer(ShaderCompilerBase& compiler, const ProgramFeatures& features);
    ~GLRenderer() override;
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Pixel formats, texture limits and upload abilities of the context.
    void initialize(const GLCapabilities& capabilities, int32_t maxTextureSize);
    const TexturePixelFormatTable& pixelFormats() const { return pixelFormats_; }
    void clampTextureSize(int32_t& width, int32_t& height) const;
    // Textures above the largest surface are refused rather than shrunk.
    bool exceedsSurfaceSize(int32_t width, int32_t height) const;
    bool unpackSubimage() const { return unpackSubimage_; }
    // The context's GPU vendor code (3 Qualcomm).
    int32_t gpuVendor() const { return gpuVendor_; }

    // Where frames are drawn, and the context made current for them (none: the caller's).
    void setFrameTarget(RenderTargetNode* target, TextureOwner* context)
    {
        frameTarget_ = target;
        context_ = context;
    }

    // display::IGPURenderInterface
    void beginPass() override;
    // Pushes the frame target, limits drawing to the rectangles (target pixels, y down) and clears
    // them to the opaque background colour (0xRRGGBB; all ones for none, which clears transparent).
    bool beginFrame(const display::SRECT* rects, int32_t count, uint32_t clearColour) override;
    void endPass() override;
    // Between beginFrame and endPass.
    bool isSuspended() const { return frameOpen_; }
    // The frame's non-empty dirty rectangles in the target's rows.
    int32_t dirtyRectCount() const { return int32_t(dirtyRects_.size()); }
    const display::SRECT* dirtyRects() const { return dirtyRects_.data(); }
    void setPixelScale(int32_t pixelScale) override { setTwipsPerPixel(pixelScale); }
    // Queued atlas quads (anti-aliased glyphs).
    bool hasPendingBatch() const override;
    void flushPendingBatch() override;
    bool isDefiningMask() const override { return writingMask_; }
    void endMaskDefinition() override { endMask(); }
    void drawShape(display::SObject& object, const display::RenderTransform& state) override;
    void drawGraphics(const display::ShapeBuilder& commands, const display::RenderTransform& state) override;
    // The bitmap's texture is uploaded again only when its pixels changed since the last draw.
    void drawBitmap(display::SObject& object, const display::RenderTransform& state) override;
    void drawBitmapPixels(display::SBitmapCore& bitmap, bool smooth, const display::RenderTransform& state) override;
    bool beginLayer(const display::SRECT& pixels) override { return beginOffscreen(&pixels); }
    void endLayer(int32_t blendMode) override { endOffscreen(blendMode); }
    // The filters run in order over the layer; when one cannot, the layer is drawn as it is.
    void endFilteredLayer(display::LayerFilters& filters, double contentScale) override;
    // The layer's rendering is kept in a target of its own (a GLLayerSurface in root.gpuSurfaces) and
    // drawn as one texture copy; it renders again, whole or where changed, into that target. Refused
    // inside a 3-D layer or a mask definition, for a rendering above the largest texture, and while
    // the context is lost.
    bool drawCachedLayer(display::RenderRoot& root, const display::LayerDraw& draw, display::LayerContent& content) override;
    // Nested in another 3-D layer the content draws flat into the outer one.
    bool drawLayer3D(display::SObject& object, const display::RenderTransform& rt, display::Layer3DContent& content) override;

    // FilterRenderer
    GpuFilter* createFilter(PlayerFilter& filter) override;
    GpuResourceList* resourceList() override { return &filterResources_; }

    GPUCacheList& geometryCache() { return geometryCache_; }
    BitmapTextureCache& bitmapTextures() { return *bitmapTextures_; }
    GPUShapeBuilder& shapeBuilder() { return shapeBuilder_; }

    // The texture of a pixel-format entry holds red and blue exchanged.
    bool formatNeedsSwap(int32_t index) const { return index >= 0 && size_t(index) < pixelFormats_.size() && pixelFormats_[size_t(index)].swap; }

    void setContextLost(bool lost) { contextLost_ = lost; }
    // Makes the context frames are drawn with current, so that GL objects can be deleted outside a frame.
    void makeContextCurrent();
    bool contextLost() const { return contextLost_; }
    void setFlipY(bool flip) { flipY_ = flip; }
    bool flipY() const { return flipY_; }
    // World units (twips) per target pixel; they also choose the antialias level (2 above two
    // twips a pixel, 1 at two, else 0; at most the context's multisample level) and the mipmap
    // bias (floor(log2 twips)).
    void setTwipsPerPixel(int32_t twips);
    int32_t twipsPerPixel() const { return twipsPerPixel_; }
    int32_t antialiasLevel() const { return antialiasLevel_; }
    int32_t lodShift() const { return lodShift_; }

    // Render targets. A push marks every buffer of the node undefined, binds it and resets the GL
    // state; a node that cannot bind is popped again (false).
    bool pushTarget(RenderTargetNode& node);
    void popTarget();
    RenderTargetNode* currentTarget() const { return targets_.empty() ? nullptr : targets_.back(); }
    // Forgets the attribute state and the current program; blending off with the normal factors.
    void resetGLState();
    // The display's video planes over the frame's background, under everything drawn after it.
    void drawContextPlanes();
    // The attribute state is unknown: the next draw sends every pointer it uses.
    void forgetVertexAttributes();

    // Schedules a colour clear of the rectangle (target pixels, y down) or of the current clip.
    void clear(const display::SRECT* rect, uint32_t argb);
    // Schedules a clear of the buffers (node bits) over the current clip.
    void scheduleClear(uint32_t buffers);
    // Performs the scheduled clears of buffers in use, merging equal rectangles into one glClear.
    void flushClears();

    void pushClipRect(const display::SRECT& rect);
    void popClipRect();

    void beginDepthLayer();
    void endDepthLayer();
    bool depthLayerActive() const { return depthLayerActive_; }

    // Masks: the shapes drawn between beginMask and endMask limit later drawing until popMask.
    void beginMask(const display::SRECT& bounds) override;
    void endMask();
    // A rectangle in pixels, or in twips through a matrix; the scissor serves unless the matrix
    // rotates or skews.
    void pushRectMask(const display::SRECT& rect, const display::MATRIX* matrix);
    void popMask() override;
    bool isWritingMask() const { return writingMask_; }
    int32_t maskDepth() const override { return maskDepth_; }

    // Filling a shape by winding without tessellation, in three drawing phases: the shape's bounds
    // (clearing the fill bit), its triangle fan (counting the winding: rule 0 non-zero, else
    // even-odd), then the cover quad through the fill's program where the count is not zero.
    void beginStencilFill(int32_t rule);
    void stencilFillAccumulate();
    void stencilFillCover();
    void endStencilFill();
    int32_t stencilFillMode() const { return stencilFillMode_; }
    int32_t stencilFillRule() const { return stencilFillRule_; }

    // Fixed-function blending for a resolved blend mode (off with framebuffer fetch).
    void applyBlendMode(int32_t mode);
    static int32_t resolveBlendMode(const display::TransformStack* stack, int32_t mode);
    // Whether overlapping geometry must be drawn once per pixel: flags bit 0 (translucent), or a
    // resolved mode that composites with what lies below.
    static bool blendModeNeedsLayer(const display::TransformStack* stack, int32_t mode, uint32_t flags);

    // Program and uniforms for a fill (geometry types 0-1 fills, 2 lines, 3-6 extruded strokes);
    // false when nothing is to be drawn (transparent, a stroke while writing a mask, no program).
    // A scale-9 grid maps the geometry through its slices instead of the draw state's matrix; with
    // scale9Mapping bitmaps and gradients follow the grid's mapping matrix.
    bool setupFillProgram(const display::RenderTransform& state, int32_t geometryType, const GPUFill& fill, const GPULineStyle* stroke,
                          int32_t blendMode, const GPUScale9* scale9 = nullptr, bool scale9Mapping = false);
    // Texture copy of the source rectangle (texture pixels, y down) onto the destination rectangle
    // (target pixels, y down), through the draw state's colour transform and blend layers.
    bool setupTextureProgram(GPUTexture& texture, const display::SRECT& source, const display::SRECT& destination,
                             const display::RenderTransform* state, int32_t blendMode);
    // The same for quads drawn by drawQuadBatch: each vertex holds a world offset (x, y, target
    // pixels) and a corner of the unit square (z, w) that the destination size scales.
    bool setupTextureProgramWithOffsets(GPUTexture& texture, const display::SRECT& source, const display::RenderTransform* state,
                                        int32_t blendMode);
    void drawUnitQuad();
    // Triangles of four-float vertices for the texture copy with offsets.
    void drawQuadBatch(const float* vertices, int32_t count);
    // The texture's content as the rectangle (0, 0)-(scale x content size) of the draw state's
    // space, upside down when flip is set.
    void drawTextureRect(GPUTexture& texture, const display::RenderTransform& state, float scale, bool flip);
    // A convex polygon of 3 to 16 points (four floats each, x and y first) in world units of the
    // target, painted with the texture through the texture matrix (4 x 4, column-major, sampled
    // projectively); other counts are refused.
    bool fillPolygon(GPUTexture& texture, const display::RenderTransform& state, int32_t count, const float* points,
                     const float textureMatrix[16]);
    // A rectangle's outline, as a line loop (lines) or as an 18-vertex strip with unit normals for
    // the extruded stroke programs; a segment likewise as a line or a four-vertex strip.
    void drawRectOutline(bool lines, float x0, float y0, float x1, float y1);
    void drawLine(bool lines, float x0, float y0, float x1, float y1);
    // The blend mode of the tinted alpha-mask program, resolved through the blend stack.
    void setTintedMaskBlendMode(const display::TransformStack* stack, int32_t mode) { tintedMaskBlendMode_ = resolveBlendMode(stack, mode); }
    int32_t tintedMaskBlendMode() const { return tintedMaskBlendMode_; }
    // The grid's inner rectangle, slice, to-root and composite matrices, and the mapping matrix
    // when given.
    void setScale9Uniforms(ShaderProgram& program, const GPUScale9& scale9);
    // The colour transform's uniforms: the alpha scale alone, or scale and bias of every channel.
    void setColorTransformUniforms(ShaderProgram& program, const display::ColorTransform& transform, bool alphaOnly);
    // The tinted alpha-mask program over the texture for drawTexturedTriangles: positions in target
    // pixels (y down), texture coordinates in texture pixels.
    bool setupTintedMaskProgram(GPUTexture& texture);
    // Each vertex's colour (ARGB) times the texture's alpha.
    void drawTexturedTriangles(const float* positions, const float* texCoords, const uint32_t* colors, const uint16_t* indices,
                               int32_t indexCount);

    // Offscreen layers: a pooled target of at least the current target's size, cleared transparent
    // and clipped to the rectangle; ending it composites what was drawn with the blend mode.
    bool beginOffscreen(const display::SRECT* rect);
    void endOffscreen(int32_t blendMode);
    // Ends an offscreen layer without drawing it: the layer, or none when nothing was drawn in it.
    std::unique_ptr<OffscreenTarget> takeOffscreen();
    // Draws a layer over a convex polygon (target pixels, y down) through a projective mapping
    // (row-major 3 x 3) from target pixels to the layer's pixels, with the state's colour transform
    // and blend layers; the layer goes back to the pool.
    void drawProjectedLayer(std::unique_ptr<OffscreenTarget> layer, const float (*polygon)[2], int32_t count, const double mapping[9],
                            const display::RenderTransform& state);
    // The same for a layer's texture that stays with its owner.
    void drawLayerTexture(GPUTexture& layer, const float (*polygon)[2], int32_t count, const double mapping[9],
                          const display::RenderTransform& state);
    // A cached layer's surface, whose pixels start at pixels' corner in its own device units, placed through
    // placement (those units to the target's), smoothed.
    void drawPlacedLayer(GPUTexture& surface, const display::SRECT& pixels, const display::MATRIX& placement,
                         const display::RenderTransform& state);
    // Replaces a kept layer's rendering by its filtered picture, the filters run over the content's rectangle
    // (target pixels, y down); false when it keeps the unfiltered one.
    bool filterKeptLayer(OffscreenTarget& layer, const display::SRECT& content, display::LayerFilters& filters, double contentScale);
    // The 3-D layer whose content is being drawn, if any.
    Layer3D* openLayer3D() const { return openLayer3D_; }
    void setOpenLayer3D(Layer3D* layer) { openLayer3D_ = layer; }
    size_t pooledTargets() const { return freeTargets_.size(); }
    // Targets with depth and stencil of exactly a texture's size, through which texture clears and
    // copies draw into the texture; none when the context is lost or no target can be made.
    std::unique_ptr<OffscreenTarget> takeTextureTarget(int32_t width, int32_t height);
    void returnTextureTarget(std::unique_ptr<OffscreenTarget> target);
    // Textures can hold B, G, R, A bytes.
    bool bgraTextures() const { return bgraTextures_; }

    // A plain texture for the owner, with no GL texture until it is allocated.
    std::unique_ptr<RendererTexture> createTexture(const GPUTexture* owner);
    // Textures holding GL objects made through the renderer: releaseResources tells each, last
    // first, to release them. Adding one twice keeps one entry; removing an absent one changes
    // nothing; while the renderer is destroyed an entry is only emptied.
    void addResourceListener(GPUTexture& texture);
    void removeResourceListener(GPUTexture& texture);
    bool hasResourceListener(const GPUTexture& texture) const;

    // The targets filter passes draw between: passes go to the result, which then swaps with the
    // source; the auxiliary keeps what a pass sets aside.
    enum FilterSlot : int32_t { kFilterSource = 0, kFilterResult = 1, kFilterAuxiliary = 2 };
    // The slot's target, made anew unless it has the size; with no size, the one it has (or none).
    OffscreenTarget* filterTarget(int32_t slot, int32_t width, int32_t height);
    void swapFilterTargets() { std::swap(filterTargets_[kFilterSource], filterTargets_[kFilterResult]); }

    // The cached colour ramp of a gradient under a colour transform. On Qualcomm GPUs each slot
    // keeps a short chain; elsewhere the slots are an open table probed from the home slot.
    GradientRamp& gradientRamp(const GPUGradientFill& gradient, const display::ColorTransform* transform);
    size_t gradientRampCount() const;
    void drawRect(float x0, float y0, float x1, float y1);
    void fillRect(const display::SRECT& rect, uint32_t argb) override;
    bool drawGlyph(const display::SCharacter& font, int32_t glyph, int32_t shapeStart, const display::MATRIX& matrix,
                   const display::RenderTransform& rt, uint32_t argb) override;
    void fillShapeRect(const display::SRECT& rect, const display::MATRIX& matrix, const display::RenderTransform& rt, uint32_t argb) override;
    void fillOutlines(const display::CurveSegment* segments, int32_t count, const display::RenderTransform& rt, uint32_t argb) override;
    // Glyphs from the software glyph engine's coverage images through the image atlas.
    std::unique_ptr<display::GlyphCoverageRun> beginGlyphCoverage(int32_t pixelScale, display::CoverageFitting fitting) override;
    // Made on first request.
    GPUImageAtlas& imageAtlas();
    // Triangles of interleaved x, y, u, v, t floats (20 bytes a vertex), indexed or not; culling 1
    // culls back faces, -1 front faces, 0 none (and face culling is off again afterwards).
    // Indexed triangles of x, y float pairs in the space the last fill set-up's matrix maps.
    // With normals (x, y float pairs beside the points) for the extruded stroke programs.
    void drawIndexedTriangles(const float* points, const uint16_t* indices, int32_t indexCount, const float* normals = nullptr);
    void drawIndexedLines(const float* points, const uint16_t* indices, int32_t indexCount);
    void drawTrianglesUVT(const float* vertices, int32_t count, const uint16_t* indices, int32_t indexCount, int32_t culling);

    // Vertex and index buffers: a name given back by a released buffer is taken before a new one
    // is made. The renderer keeps the live ones, whose names it takes back in releaseResources.
    std::unique_ptr<VertexBuffer> createVertexBuffer();
    void destroyVertexBuffer(VertexBuffer& buffer);
    void recycleBufferName(uint32_t name) { freeBufferNames_.push_back(name); }
    size_t liveVertexBuffers() const { return vertexBuffers_.size(); }
    size_t pooledBufferNames() const { return freeBufferNames_.size(); }
    // Indexed triangles from buffers: positions on location 0, normals on 1 and ids (unsigned
    // bytes) on 5, all optional but the positions and the indices.
    void drawBuffers(const VertexBuffer& positions, const VertexBuffer* normals, const VertexBuffer* ids, const VertexBuffer& indices);
    // Lets go of every GL object made through the renderer (a context loss or a teardown): caches,
    // programs, ramps, the atlas, pooled targets and buffer names, bitmap textures; live vertex
    // buffers give their names up. While the context is lost the names are only forgotten.
    // Everything is made again on demand.
    void releaseResources();

    ProgramSet& programs() { return programs_; }
    // The half stroke width the last extruded stroke set-up gave, in twips.
    float lastHalfStrokeWidth() const { return lastHalfStrokeWidth_; }

    // Colour, depth and stencil state for the current target's masks and depth layering.
    void applyStencilState();

private:
    void drawBitmapCore(display::SBitmapCore& core, bool smooth, const display::RenderTransform& state);
    // Runs the filters in turn over rect (target pixels, y down) of source: the result, at the origin of its
    // texture, with rect where it goes; null when a filter cannot run.
    GPUTexture* runFilters(GPUTexture& source, display::SRECT& rect, display::LayerFilters& filters, double contentScale);
    // Draws a filter chain's result where it goes on the current target.
    void drawFilterResult(GPUTexture& result, const display::SRECT& rect);
    void pushStencilLevel();
    void popStencilLevel();
    void setScissor(const display::SRECT& rect);
    // The view transform and screen depth, and the model transform of the matrix when given.
    void setViewUniforms(ShaderProgram& program, const display::MATRIX* matrix);
    bool setupTextureCopy(uint32_t kind, GPUTexture& texture, const display::SRECT& source, const display::SRECT& destination,
                          const display::RenderTransform* state, int32_t blendMode);
    void setStrokeUniforms(ShaderProgram& program, const display::MATRIX& matrix, int32_t geometryType, const GPULineStyle& stroke);
    bool setBitmapUniforms(ShaderProgram& program, const GPUBitmapFill& fill, const display::RenderTransform& state, bool worldSpace,
                           bool transformed, bool alphaOnly);
    bool setGradientUniforms(ShaderProgram& program, const GPUGradientFill& fill, const display::RenderTransform& state, bool worldSpace);
    bool beginDraw();
    // Points the location at client memory (or a buffer offset) and enables it, calling GL only for
    // what differs from the state last sent.
    void setVertexAttribute(uint32_t location, int32_t components, uint32_t type, bool normalized, int32_t stride,
                            const void* pointer);
    void disableVertexAttribute(uint32_t location);
    // Client positions (x, y pairs) with optional normals on location 1, drawn as one array.
    void drawArray(uint32_t primitive, const float* points, const float* normals, int32_t count);
    void drawIndexed(uint32_t primitive, const float* points, const float* normals, const uint16_t* indices, int32_t indexCount);
    // The character's shapes, read from its tag data on first use; none when it has no data.
    GPUShapeList* shapesOf(display::SCharacter& character);

    // Clearing it takes every character's geometry back.
    GPUCacheList geometryCache_;
    GPUShapeBuilder shapeBuilder_;
    GPUMorphPathRecorder morphRecorder_{shapeBuilder_};
    ProgramSet programs_;
    TexturePixelFormatTable pixelFormats_;
    int32_t maxTextureSize_ = 2048;
    int32_t maxSurfaceSize_ = 0;
    bool unpackSubimage_ = false;
    bool bgraTextures_ = false;
    // The attribute state last sent, per location 0-5; no components: unknown.
    struct VertexAttribute {
        const void* pointer = nullptr;
        int32_t components = 0;
        int32_t stride = 0;
        uint32_t type = 0;
        bool normalized = false;
        bool enabled = false;
    };
    std::array<VertexAttribute, 6> vertexAttributes_;
    std::vector<RenderTargetNode*> targets_;
    RenderTargetNode* frameTarget_ = nullptr;
    std::unique_ptr<BitmapTextureCache> bitmapTextures_;
    std::unique_ptr<GPUImageAtlas> imageAtlas_;
    std::unique_ptr<GPUGlyphCoverage> glyphCoverage_;
    TextureOwner* context_ = nullptr;
    // A frame is begun; the dirty rectangles were written as one mask (several of them).
    bool frameOpen_ = false;
    bool maskTarget_ = false;
    bool framebufferFetch_;
    bool contextLost_ = false;
    bool flipY_ = true;
    bool blendEnabled_ = false;
    int32_t blendStateId_ = -1;
    bool depthLayerActive_ = false;
    bool writingMask_ = false;
    bool maskColorWrites_ = false;
    int32_t maskDepth_ = 0;
    uint32_t maskDepthBit_ = 0;
    uint32_t stencilMasks_ = 0;
    int32_t stencilBits_ = 8;
    int32_t twipsPerPixel_ = 20;
    int32_t antialiasLevel_ = 2;
    int32_t maxMultisampleLevel_ = 2;
    int32_t gpuVendor_ = 1;
    // Colour clears also clear the coverage samples.
    bool coverageSample_ = false;
    std::vector<display::SRECT> dirtyRects_;
    int32_t lodShift_ = 4;
    int32_t stencilFillMode_ = 0;
    int32_t stencilFillRule_ = 0;
    int32_t tintedMaskBlendMode_ = 1;
    bool destroying_ = false;
    std::vector<GPUTexture*> resourceListeners_;
    float lastHalfStrokeWidth_ = 0;
    std::vector<std::unique_ptr<OffscreenTarget>> freeTargets_;
    std::vector<std::unique_ptr<OffscreenTarget>> freeTextureTargets_;
    std::unique_ptr<OffscreenTarget> filterTargets_[3];
    // The display filters whose GPU objects hold this renderer.
    GpuResourceList filterResources_;
    std::vector<std::unique_ptr<OffscreenTarget>> activeTargets_;
    Layer3D* openLayer3D_ = nullptr;
    std::vector<VertexBuffer*> vertexBuffers_;
    std::vector<uint32_t> freeBufferNames_;
    // Qualcomm GPUs: ramps by slot, most recently made first.
    std::vector<std::vector<std::unique_ptr<GradientRamp>>> gradientRamps_;
    // Other GPUs: one ramp per slot, the ramps of one home slot in a run from it, most recently
    // used first.
    std::array<std::unique_ptr<GradientRamp>, 512> rampTable_;
};

} // namespace render
