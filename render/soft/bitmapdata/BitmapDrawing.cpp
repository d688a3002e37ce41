#include "display/ColorTransform.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Layer3DRecord.h"
#include "display/NetStreamCore.h"
#include "display/RenderRoot.h"
#include "display/SCharacter.h"
#include "display/Scale9Grid.h"
#include "display/SObject.h"
#include "display/StackHeadroom.h"
#include "display/bitmap/BitmapCache.h"
#include "display/render/BitmapDraw.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/LayerDraw.h"
#include "display/render/REdge.h"
#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/bitmapdata/DrawAccess.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapFill.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace render {

using display::MATRIX;
using display::SPOINT;
using display::SRECT;

namespace {

struct LinearPart {
    double a, b, c, d;
};

LinearPart linearOf(const MATRIX& m)
{
    if (m.isFloat())
        return {m.fa(), m.fb(), m.fc(), m.fd()};
    return {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0};
}

int32_t saturated(double v)
{
    return int32_t(std::clamp(std::lrint(v), long(INT32_MIN), long(INT32_MAX)));
}

// Device pixel to bitmap pixel in 16.16 for a matrix from bitmap twips to device pixels times 20.
bool bitmapInverse(const MATRIX& m, MATRIX& out)
{
    const LinearPart l = linearOf(m);
    const double det = l.a * l.d - l.b * l.c;
    if (det == 0 || !std::isfinite(det))
        return false;
    // Forward: device = (a x + c y + tx / 20, b x + d y + ty / 20) for bitmap pixel (x, y).
    const double ia = l.d / det, ib = -l.b / det, ic = -l.c / det, id = l.a / det;
    const double tx = m.tx / 20.0, ty = m.ty / 20.0;
    out = MATRIX();
    out.a = saturated(ia * 65536.0);
    out.b = saturated(ib * 65536.0);
    out.c = saturated(ic * 65536.0);
    out.d = saturated(id * 65536.0);
    out.tx = saturated(-(ia * tx + ic * ty) * 65536.0);
    out.ty = saturated(-(ib * tx + id * ty) * 65536.0);
    return true;
}

// A bitmap point in pixels through the matrix, in raster units at scale s.
SPOINT rasterCorner(const MATRIX& m, double x, double y, int32_t s)
{
    const LinearPart l = linearOf(m);
    return {saturated((l.a * x + l.c * y + m.tx / 20.0) * s), saturated((l.b * x + l.d * y + m.ty / 20.0) * s)};
}

constexpr uint8_t kBlendNormal = 1;

// The matrix with every coefficient and the translation multiplied by factor, in its own mode.
MATRIX timesFactor(const MATRIX& m, double factor)
{
    MATRIX out = m;
    if (m.isFloat()) {
        out.setFloats(float(m.fa() * factor), float(m.fb() * factor), float(m.fc() * factor), float(m.fd() * factor));
    } else {
        out.a = saturated(m.a * factor);
        out.b = saturated(m.b * factor);
        out.c = saturated(m.c * factor);
        out.d = saturated(m.d * factor);
    }
    out.tx = saturated(m.tx * factor);
    out.ty = saturated(m.ty * factor);
    return out;
}

// What an object of a drawn subtree had before the draw borrowed it. Its cached edges and its layer's
// inline fills are set aside, not freed: a pass that is still running (the stage's, or a draw this one
// was started from) may hold them until it paints.
struct SavedObject {
    display::SObject* object;
    SRECT deviceBounds;
    uint32_t flags;
    display::RenderRoot* renderRoot;
    display::REdge* edges;
    display::RColor* colors;
    display::RColor* scrollFill;
    display::REdge* scrollEdges;
    display::RColor* backgroundFill;
    display::REdge* backgroundEdges;
};

// Sets aside what the object has for the records' draw; the record was made with the object alone.
void setAside(SavedObject& saved)
{
    display::SObject& object = *saved.object;
    saved = {&object, object.deviceBounds, object.flags, object.renderRoot, std::exchange(object.edges, nullptr),
             std::exchange(object.colors, nullptr), nullptr, nullptr, nullptr, nullptr};
    if (display::RenderRoot* root = object.layer()) {
        saved.scrollFill = std::exchange(root->scrollFill, nullptr);
        saved.scrollEdges = std::exchange(root->scrollEdges, nullptr);
        saved.backgroundFill = std::exchange(root->backgroundFill, nullptr);
        saved.backgroundEdges = std::exchange(root->backgroundEdges, nullptr);
    }
}

// Frees what the draw built and gives the object back what it had.
void restoreObject(const SavedObject& saved)
{
    display::SObject& object = *saved.object;
    object.freeOwnRenderCache();
    object.deviceBounds = saved.deviceBounds;
    object.flags = saved.flags;
    object.renderRoot = saved.renderRoot;
    object.edges = saved.edges;
    object.colors = saved.colors;
    if (display::RenderRoot* root = object.layer()) {
        root->scrollFill = saved.scrollFill;
        root->scrollEdges = saved.scrollEdges;
        root->backgroundFill = saved.backgroundFill;
        root->backgroundEdges = saved.backgroundEdges;
    }
}

// Holds the player's off-screen draw nesting for one draw; a draw inside another leaves it to the outer one.
class DrawNesting {
public:
    explicit DrawNesting(display::DisplayTree* player)
        : player_(player && player->drawNesting() == 0 ? player : nullptr)
    {
        if (player_)
            player_->adjustDrawNesting(false);
    }
    ~DrawNesting()
    {
        if (player_)
            player_->adjustDrawNesting(true);
    }
    DrawNesting(const DrawNesting&) = delete;
    DrawNesting& operator=(const DrawNesting&) = delete;

private:
    display::DisplayTree* player_;
};

// The object drawn stands at the root, its matrix and colour transform left out, yet it is drawn
// through its own layer as the stage draws it: filters, cache, scroll rectangle and background.
void drawWithOwnLayer(display::SObject& object, display::RenderPass& pass, const display::RenderTransform& rt)
{
    if (object.drawLayer(pass, rt, nullptr, nullptr, false))
        return;
    display::drawWithoutLayer(object, pass, rt, nullptr, 0);
}

// While the list draws into the bitmap it lays everything out in the draw's pixels, as it would on a stage of
// that scale: shapes, fills and the layers inside alike.
class DrawPixelScale {
public:
    DrawPixelScale(display::DisplayList& list, int32_t s) : raster_(list.renderRoot()->raster), saved_(raster_.pixelScale)
    {
        raster_.pixelScale = s;
    }
    ~DrawPixelScale() { raster_.pixelScale = saved_; }
    DrawPixelScale(const DrawPixelScale&) = delete;
    DrawPixelScale& operator=(const DrawPixelScale&) = delete;

private:
    display::RasterContext& raster_;
    int32_t saved_;
};

// A 3-D layer drawn stands flat where the draw puts it: its 3-D transform is left out as its matrix is,
// for the draw's length, and its layer shows it seen straight on.
class FlatFor3DDraw {
public:
    explicit FlatFor3DDraw(display::SObject& object) : record_(object.transform3D())
    {
        if (!record_)
            return;
        std::copy(std::begin(record_->matrix), std::end(record_->matrix), saved_);
        std::fill(std::begin(record_->matrix), std::end(record_->matrix), 0.f);
        for (int32_t i = 0; i < 4; ++i)
            record_->matrix[5 * i] = 1;
    }
    ~FlatFor3DDraw()
    {
        if (record_)
            std::copy(std::begin(saved_), std::end(saved_), record_->matrix);
    }
    FlatFor3DDraw(const FlatFor3DDraw&) = delete;
    FlatFor3DDraw& operator=(const FlatFor3DDraw&) = delete;

private:
    display::Layer3DRecord* record_;
    float saved_[16] = {};
};

// The draw's raster context. Pixels it puts into the bitmap while the walk still runs (the pass painted
// before a layer's rendering or a Bitmap's pixels go straight in, and those) would stay if the walk then
// stopped deeper in: before the first of them it keeps the pixels the draw may change, for a stopped draw
// to put back.
class DrawContext final : public RasterContext {
public:
    DrawContext(const RasterServices& services, BitmapSurface& bitmap, const SRECT& changed)
        : RasterContext(services), bitmap_(bitmap), changed_(changed)
    {
    }

    void paint() override
    {
        keepBitmap();
        RasterContext::paint();
    }
    bool blitToParent(display::RenderRoot& root) override
    {
        keepBitmap();
        return RasterContext::blitToParent(root);
    }
    bool drawBitmapObject(display::SObject& object, const display::RenderTransform& rt, bool forceGeneral) override
    {
        keepBitmap();
        return RasterContext::drawBitmapObject(object, rt, forceGeneral);
    }
    // The walk went all the way: what is painted from now on is the draw's.
    void walkEnded() { walking_ = false; }
    // Puts back the pixels kept; false when they could not be kept.
    bool restoreBitmap()
    {
        if (kept_)
            copySurfaceRect(*kept_, {0, kept_->width(), 0, kept_->height()}, bitmap_, {changed_.xmin, changed_.ymin});
        return !lost_;
    }

private:
    void keepBitmap()
    {
        if (!walking_ || kept_ || lost_)
            return;
        kept_ = makeWorkSurface(bitmap_.format(), changed_.xmax - changed_.xmin, changed_.ymax - changed_.ymin);
        if (kept_)
            copySurfaceRect(bitmap_, changed_, *kept_, {0, 0});
        lost_ = !kept_;
    }

    BitmapSurface& bitmap_;
    SRECT changed_;
    bool walking_ = true;
    bool lost_ = false;
    std::unique_ptr<BitmapSurface> kept_;
};

} // namespace

void PlayerBitmapData::drawCore(SBitmapCore& core, const MATRIX& matrix, const display::ColorTransform& transform,
                                const SRECT& clip, int32_t smoothing, int32_t subPixelScale, uint8_t blendMode)
{
    const bool blended = blendMode > kBlendNormal;
    if (!surface_ || core.width() <= 0 || core.height() <= 0)
        return;
    // Only an opaque core replaces the pixels under it as a plain copy does: a transparent one composites over
    // them, at identity as at any other matrix.
    const SRECT whole{0, core.width(), 0, core.height()};
    if (!core.hasAlpha() && matrix.isIdentity() && transform.flags == 0 && clip == whole && !blended &&
        copyCoreWords(core))
        return;
    MATRIX inverse;
    if (!bitmapInverse(matrix, inverse))
        return;
    const int32_t s = subPixelScale;
    RasterContext context(services_->raster);
    context.attachTarget(surface_.get(), &clip, s);
    context.beginPass();
    context.readDest = 1;
    context.quality = uint32_t(smoothing & (kSmooth | kHighQualityDownscale));
    RColor fill;
    setBitmapFill(fill, &transform, &core, MATRIX(), true, (smoothing & kSmooth) != 0);
    if (fill.kind != RColor::kindBitmap)
        return;
    static_cast<BitmapFillData*>(fill.data)->inverse = inverse;
    buildCache(fill, &context);
    const double w = core.width(), h = core.height();
    const SPOINT corners[4] = {rasterCorner(matrix, 0, 0, s), rasterCorner(matrix, w, 0, s),
                               rasterCorner(matrix, w, h, s), rasterCorner(matrix, 0, h, s)};
    REdge edges[4];
    int32_t count = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const SPOINT p = corners[i], q = corners[(i + 1) % 4];
        if (p.y == q.y)
            continue;
        edges[count] = REdge::line(p.x, p.y, q.x, q.y, &fill, display::ruleNonZero, 1);
        if (count > 0)
            edges[count - 1].next = &edges[count];
        ++count;
    }
    if (count > 0) {
        display::TransformStack layer;
        if (blended)
            layer.push(blendMode, nullptr, 1);
        context.addColors(edges, &fill, nullptr, blended ? &layer : nullptr);
        context.finishPass();
    }
    releaseCache(fill);
}

bool PlayerBitmapData::copyCoreWords(SBitmapCore& core)
{
    if (core.format() != Rgb555 && core.format() != Premultiplied32)
        return false;
    BlitSource source = BlitSource::fromCore(core, false);
    blitSurface(source, *surface_, SRECT{0, core.width(), 0, core.height()}, SPOINT{0, 0}, nullptr, nullptr, true,
                nullptr);
    source.release();
    return true;
}

void PlayerBitmapData::copyCore(SBitmapCore& core)
{
    if (!surface_ || core.width() <= 0 || core.height() <= 0)
        return;
    if (!copyCoreWords(core))
        drawCore(core, MATRIX(), display::ColorTransform(), SRECT{0, core.width(), 0, core.height()}, 0, 1);
    if (core.hasAlpha())
        return;
    for (int32_t y = 0; y < height(); ++y)
        for (uint32_t *p = pixelRow(y), *end = p + width(); p < end; ++p)
            *p |= 0xFF000000u;
}

void PlayerBitmapData::drawBitmap(PlayerBitmapData& source, const MATRIX& matrix,
                                  const display::ColorTransform& transform, const SRECT& clip, int32_t smoothing,
                                  int32_t subPixelScale, uint8_t blendMode)
{
    SBitmapCore* core = source.drawableCore();
    if (!surface_ || !core)
        return;
    // The source's rectangle through the matrix, in whole pixels.
    const double w = source.width(), h = source.height();
    const SPOINT corners[4] = {rasterCorner(matrix, 0, 0, 1), rasterCorner(matrix, w, 0, 1),
                               rasterCorner(matrix, w, h, 1), rasterCorner(matrix, 0, h, 1)};
    SRECT changed{corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const SPOINT& p : corners) {
        changed.xmin = std::min(changed.xmin, p.x - 1);
        changed.xmax = std::max(changed.xmax, p.x + 1);
        changed.ymin = std::min(changed.ymin, p.y - 1);
        changed.ymax = std::max(changed.ymax, p.y + 1);
    }
    changed = SRECT{std::max(changed.xmin, clip.xmin), std::min(changed.xmax, clip.xmax),
                    std::max(changed.ymin, clip.ymin), std::min(changed.ymax, clip.ymax)};
    // A bitmap drawn into itself draws the pixels it had, not those the draw has just put there.
    std::unique_ptr<PlayerBitmapData, Release> copy;
    if (core == this) {
        copy = snapshot();
        if (!copy)
            return;
        core = copy.get();
    }
    drawCore(*core, matrix, transform, clip, smoothing, subPixelScale, blendMode);
    source.markSharedRead();
    if (changed.xmax > changed.xmin && changed.ymax > changed.ymin)
        invalidate(changed, true);
}

int32_t PlayerBitmapData::drawBitmapObject(display::SObject& object, RasterContext& context,
                                           const display::RenderTransform& rt, bool forceGeneral)
{
    // Only pixels in memory, of the formats the rasterizer paints without dithering, take a straight copy.
    BitmapSurface* target = context.target;
    if (!target || !context.pixels || (context.format != FormatOpaque32 && context.format != FormatAlpha32))
        return kGeneralPath;
    const display::SCharacter* shape = object.character;
    if (!shape || shape->kind != display::SCharacter::BitmapShape)
        return kBitmapDrawn;
    SBitmapCore* core = shape->bitmap ? shape->bitmap->bitmapCore.get() : nullptr;
    if (!core || (!core->hasSurface() && !core->hasPixels() && !core->hasTagSource()))
        return kBitmapDrawn;
    display::IGPURenderInterface* gpu = object.drawingGpu();
    const bool directPixels = core->hasPixels() && (core->format() == Rgb555 || core->format() == Premultiplied32);
    if (!gpu && !directPixels)
        return kGeneralPath;

    const int32_t b = context.factor;
    display::RenderTransform placed = rt;
    const bool exact = display::drawnUnscaled(placed.matrix, b);
    if (b > 1 && (shape->pixelSnapping == BitmapDataRef::SnapAlways || (shape->pixelSnapping == BitmapDataRef::SnapAuto && exact)))
        display::snapTranslation(placed.matrix, b);
    if (gpu) {
        gpu->drawBitmap(object, placed);
        return kBitmapDrawn;
    }

    const MATRIX& m = placed.matrix;
    const display::RenderRoot* layer = object.layer();
    const bool cached = layer && (layer->options.flags & display::RenderRoot::CacheAsBitmap);
    if (!exact || m.tx % b != 0 || m.ty % b != 0 || !rt.colorTransform.isIdentity() || forceGeneral ||
        object.clipDepth() != 0 || cached || rt.stack.count != 0)
        return kGeneralPath;
    const int32_t width = core->width(), height = core->height();
    // The rasterizer paints the shape's rectangle: only one that is the bitmap's lies on its pixels.
    if (shape->bounds != SRECT{0, width * 20, 0, height * 20})
        return kGeneralPath;
    const int64_t left = m.tx / b, top = m.ty / b;
    const SRECT& clip = context.clipPixels;
    if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax || left >= clip.xmax ||
        left + width <= clip.xmin || top >= clip.ymax || top + height <= clip.ymin)
        return kBitmapDrawn;
    if (core->hasAlpha() && !context.copyAllowed)
        return kGeneralPath;

    const SRECT shown{int32_t(std::max<int64_t>(left, clip.xmin)), int32_t(std::min<int64_t>(left + width, clip.xmax)),
                      int32_t(std::max<int64_t>(top, clip.ymin)), int32_t(std::min<int64_t>(top + height, clip.ymax))};
    if (shown == clip && !core->hasAlpha())
        context.beginCoveredPass();
    else
        context.finishPass();
    if (display::BitmapCacheItem* item = core->cacheItem())
        item->touch();
    const SRECT from{int32_t(shown.xmin - left), int32_t(shown.xmax - left), int32_t(shown.ymin - top),
                     int32_t(shown.ymax - top)};
    BlitSource source = BlitSource::fromCore(*core, false);
    blitSurface(source, *target, from, SPOINT{shown.xmin, shown.ymin}, nullptr, nullptr, true, nullptr, &context.services());
    source.release();
    // What follows composites over the copied pixels.
    context.readDest = 1;
    return kBitmapDrawn;
}

namespace {

bool refuseRead(display::SecurityViolation& violation, int32_t kind, player::SecurityContext* caller, std::string url)
{
    violation.kind = kind;
    violation.caller = caller;
    violation.url = std::move(url);
    return false;
}

// Whether code of the caller context may read what the object itself shows; fills the violation when not.
bool objectReadable(DrawAccess& access, player::SecurityContext* caller, display::SObject& object,
              display::SecurityViolation& violation)
{
    constexpr int32_t kVideoRefused = 4;
    player::SecurityContext* content = nullptr;
    if (object.kind == display::SCharacter::Video) {
        display::NetStreamCore* stream = access.videoStream(object);
        if (!stream)
            return !access.videoSourceRestricted(object) || refuseRead(violation, kVideoRefused, caller, "unknown URL");
        if (stream->accessQuery(object, violation) != display::NetStreamCore::kNeedsCheck)
            return true;
        content = stream->connectionContext();
        if (!content && !stream->url().empty()) {
            if (!stream->policyGranted())
                return refuseRead(violation, kVideoRefused, caller, stream->url());
            content = caller;
        }
    } else {
        content = access.contentContext(object);
    }
    if (!content)
        return true;
    if (const int32_t policy = access.sandboxPolicy(caller, object); policy != 0)
        return policy == 1 || refuseRead(violation, policy, caller, access.contextUrl(content));
    if (content == caller)
        return true;
    const int32_t answer = access.checkAccess(caller, content);
    return answer == 1 || refuseRead(violation, answer, caller, access.contextUrl(content));
}

// Depth first, each object before its children and they before its next sibling, without recursion: visit
// sees every object whose content the caller may read, up to the first refusal, which answers false with the
// violation filled.
template <typename Visit>
bool readSubtree(DrawAccess& access, player::SecurityContext* caller, display::SObject& object,
                 display::SecurityViolation& violation, Visit visit)
{
    for (display::SObject* current = &object; current; current = current->nextInSubtree(&object)) {
        if (!objectReadable(access, caller, *current, violation))
            return false;
        visit(*current);
    }
    return true;
}

} // namespace

int32_t PlayerBitmapData::checkDrawAccess(DrawAccess& access, player::SecurityContext* caller, display::SObject& object,
                                          display::SecurityViolation& violation)
{
    int32_t count = 0;
    return readSubtree(access, caller, object, violation, [&count](display::SObject&) { ++count; }) ? count : -1;
}

int32_t PlayerBitmapData::drawObject(display::SObject& object, display::DisplayList& list, const ObjectDraw& draw,
                                     DrawAccess& access, player::SecurityContext* caller,
                                     display::SecurityViolation& violation)
{
    // One walk checks the subtree, makes its objects' records in the order it visits them (they are filled
    // when the draw goes ahead) and finds any 3-D layer below the object.
    std::vector<SavedObject> saved;
    bool layers3DBelow = false;
    const bool readable = readSubtree(access, caller, object, violation, [&](display::SObject& node) {
        SavedObject record{};
        record.object = &node;
        saved.push_back(record);
        layers3DBelow = layers3DBelow || (&node != &object && node.has3DMatrix());
    });
    if (!readable)
        return kDrawRefused;
    if (!surface_)
        return kDrawnOrEmpty;
    const DrawNesting nesting(list.player());
    const int32_t s = draw.subPixelScale > 0 ? draw.subPixelScale : std::max(1, list.pixelScale());
    list.calc();
    const DrawPixelScale scale(list, s);
    const FlatFor3DDraw flat(object);
    // The walks below stop where the stack ends; any stop leaves the subtree undrawn.
    const uint32_t refusals = display::StackHeadroom::refusals();
    const MATRIX device = timesFactor(draw.matrix, s / 20.0);
    // The draw matrix places the object as its own matrix does on the stage, with the draw's pixels for the
    // stage's: a grid keeps the corners at their own size there.
    display::Scale9Grid cells;
    const display::Scale9Grid* grid =
        object.scale9GridPlacedAt(draw.matrix, timesFactor(MATRIX::identity(draw.matrix.isFloat()), s / 20.0), cells);
    const SRECT bounds = object.paintedSubtreeBounds(device, grid);
    if (display::StackHeadroom::refusals() != refusals)
        return kNestedTooDeep;
    if (bounds.isEmpty())
        return kDrawnOrEmpty;
    const double unit = s;
    const SRECT reach{int32_t(std::floor(bounds.xmin / unit)), int32_t(std::ceil(bounds.xmax / unit)),
                      int32_t(std::floor(bounds.ymin / unit)), int32_t(std::ceil(bounds.ymax / unit))};
    // 3-D layers below reach wherever their perspective takes them.
    SRECT changed = layers3DBelow ? draw.clip : reach;
    if (const display::RenderRoot* root = object.layer(); root && object.has3DLayer())
        changed = root->filteredPixels(changed);
    changed = display::rectIntersect(changed, draw.clip);
    if (changed.isEmpty() || changed.xmax <= changed.xmin || changed.ymax <= changed.ymin)
        return kDrawnOrEmpty;

    // Every object's cached edges were built for another pass: they stand aside during the draw, its
    // device bounds stand for the draw's region so that the walk visits it (and the object's own layer,
    // whose filters may spread in from outside it), and it draws through the list's render root even when
    // it is on no list.
    const SRECT region{draw.clip.xmin * s, draw.clip.xmax * s, draw.clip.ymin * s, draw.clip.ymax * s};
    const SRECT visited = display::rectUnion(region, {reach.xmin * s, reach.xmax * s, reach.ymin * s, reach.ymax * s});
    for (SavedObject& entry : saved) {
        setAside(entry);
        entry.object->deviceBounds = visited;
        entry.object->renderRoot = list.renderRoot();
    }

    DrawContext context(services_->raster, *surface_, changed);
    context.attachTarget(surface_.get(), &draw.clip, s);
    context.beginPass();
    context.readDest = 1;
    // The named scales smooth unless low; any other draws as the stage does.
    switch (draw.subPixelScale) {
    case 1:
        context.quality = 0;
        break;
    case 2:
    case 4:
    case 8:
    case 16:
        context.quality = draw.best ? 5 : 1;
        break;
    default:
        context.quality = list.renderRoot()->raster.rasterFlags;
        break;
    }
    context.linearLight = draw.linear ? 1 : 0;
    display::Rasterizer* screenRasterizer = list.rasterizer;
    list.rasterizer = &context;

    display::RenderPass pass(&list, &context, nullptr, region);
    display::RenderTransform rt;
    rt.matrix = device;
    rt.grid = grid;
    pass.drawRoot = &object;
    pass.drawMatrix = rt.matrix;
    pass.drawStage = draw.clip;
    rt.colorTransform = draw.transform;
    if (draw.blendMode > kBlendNormal)
        rt.stack.push(draw.blendMode, nullptr, pass.newGroupId());
    drawWithOwnLayer(object, pass, rt);
    // What a stopped walk holds is left unpainted, and what it put into the pixels is taken back.
    const bool stopped = display::StackHeadroom::refusals() != refusals;
    context.walkEnded();
    if (!stopped)
        context.finishPass();
    const bool unchanged = stopped && context.restoreBitmap();

    list.rasterizer = screenRasterizer;
    for (const SavedObject& entry : saved) {
        restoreObject(entry);
        entry.object->modified(display::SObject::Changed);
    }
    if (!unchanged)
        invalidate(changed, true);
    return stopped ? kNestedTooDeep : kDrawnOrEmpty;
}

} // namespace render
