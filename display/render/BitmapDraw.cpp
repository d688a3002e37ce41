// Bitmap characters on the display list: the fill, its sampling matrix, pixel snapping and the
// rectangle that carries it.

#include "display/render/BitmapDraw.h"

#include "display/CurveSegment.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/render/IGPURenderInterface.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/render/EdgeBuilder.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"

#include <cmath>
#include <utility>

namespace display {

namespace {

constexpr double unscaledTolerance = 0.000152587890625;
// Bitmap pixels to twips.
constexpr int32_t twipsPerPixel16 = 0x140000;
constexpr uint8_t smoothClippedFill = 0x41;
constexpr uint8_t hardClippedFill = 0x43;

struct Coefficients {
    double a, b, c, d, tx, ty;
};

Coefficients coefficientsOf(const MATRIX& m)
{
    return {m.getA(), m.getB(), m.getC(), m.getD(), double(m.tx), double(m.ty)};
}

// B, then R.
Coefficients combine(const Coefficients& B, const Coefficients& R)
{
    return {B.a * R.a + B.b * R.c, B.a * R.b + B.b * R.d, B.c * R.a + B.d * R.c, B.c * R.b + B.d * R.d,
            B.tx * R.a + B.ty * R.c + R.tx, B.tx * R.b + B.ty * R.d + R.ty};
}

bool fitsInt(double v)
{
    return std::fabs(v) <= 2147483647.0;
}

// Every value rounded; false when one does not fit.
bool store(MATRIX& out, double a, double b, double c, double d, double tx, double ty)
{
    for (double v : {a, b, c, d, tx, ty})
        if (!fitsInt(v) || std::isnan(v))
            return false;
    out = MATRIX();
    out.a = int32_t(std::lrint(a));
    out.b = int32_t(std::lrint(b));
    out.c = int32_t(std::lrint(c));
    out.d = int32_t(std::lrint(d));
    out.tx = int32_t(std::lrint(tx));
    out.ty = int32_t(std::lrint(ty));
    return true;
}

bool lowersAlpha(const ColorTransform& ct)
{
    return !ct.isIdentity() &&
           (ct.multiplier[ColorTransform::Alpha] < 256 || ct.offset[ColorTransform::Alpha] < 0);
}

} // namespace

MATRIX bitmapSamplingMatrix(const MATRIX& R, const MATRIX& B, int32_t s, bool version8)
{
    const double k = 1.0 / double(s > 0 ? s : 1);
    const Coefficients r = coefficientsOf(R);
    const Coefficients b = coefficientsOf(B);
    MATRIX out;
    if (R.hasRotation() || B.hasRotation()) {
        const Coefficients m = combine(b, r);
        const double a = m.a * k, bb = m.b * k, c = m.c * k, d = m.d * k, tx = m.tx * k, ty = m.ty * k;
        const double det = a * d - bb * c;
        if (det == 0.0)
            return MATRIX();
        const double f = 65536.0 / det;
        const double ia = f * d, ib = -f * bb, ic = -f * c, id = f * a;
        if (!version8) {
            // Older content inverts the fixed-point forward matrix.
            MATRIX forward;
            if (!store(forward, a * 65536.0, bb * 65536.0, c * 65536.0, d * 65536.0, tx * 65536.0, ty * 65536.0))
                return MATRIX();
            MATRIX inverse;
            return forward.invert(inverse, false) ? inverse : MATRIX();
        }
        if (store(out, ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)))
            return out;
        return MATRIX();
    }
    const double scaleX = k * b.a * r.a;
    const double scaleY = k * b.d * r.d;
    if (scaleX == 0.0 || scaleY == 0.0)
        return MATRIX();
    const double tx = k * (r.a * b.tx + r.tx);
    const double ty = k * (r.d * b.ty + r.ty);
    if (!version8) {
        MATRIX forward;
        if (!store(forward, scaleX * 65536.0, 0, 0, scaleY * 65536.0, tx * 65536.0, ty * 65536.0))
            return MATRIX();
        MATRIX inverse;
        return forward.invert(inverse, false) ? inverse : MATRIX();
    }
    const double ia = 65536.0 / scaleX;
    const double id = 65536.0 / scaleY;
    if (store(out, ia, 0, 0, id, -ia * tx, -id * ty))
        return out;
    return MATRIX();
}

bool drawnUnscaled(const MATRIX& R, int32_t s)
{
    const double unit = double(s) / 20.0;
    return !R.hasRotation() && std::fabs(R.getA() - unit) <= unscaledTolerance &&
           std::fabs(R.getD() - unit) <= unscaledTolerance;
}

void snapTranslation(MATRIX& R, int32_t s)
{
    R.tx = int32_t((int64_t(R.tx) + s / 2) & -int64_t(s));
    R.ty = int32_t((int64_t(R.ty) + s / 2) & -int64_t(s));
}

void addRectEdges(const SRECT& rect, const MATRIX& m, RColor* fill, const RectEdgeOptions& options, SObject& object)
{
    SPOINT corners[4] = {m.transformPoint({rect.xmin, rect.ymax}), m.transformPoint({rect.xmax, rect.ymax}),
                         m.transformPoint({rect.xmax, rect.ymin}), m.transformPoint({rect.xmin, rect.ymin})};
    const int32_t s = options.scale;
    if (options.snapCorners && s > 1 && !m.hasRotation()) {
        int32_t xs[2] = {corners[0].x, corners[1].x};
        int32_t ys[2] = {corners[2].y, corners[0].y};
        if (xs[0] > xs[1])
            std::swap(xs[0], xs[1]);
        if (ys[0] > ys[1])
            std::swap(ys[0], ys[1]);
        auto down = [s](int32_t v) { return int32_t(std::floor(double(v) / s) * s); };
        auto up = [s](int32_t v) { return int32_t(std::ceil(double(v) / s) * s); };
        const int32_t left = down(xs[0]), right = up(xs[1]), top = down(ys[0]), bottom = up(ys[1]);
        for (SPOINT& p : corners) {
            p.x = p.x == xs[0] ? left : right;
            p.y = p.y == ys[0] ? top : bottom;
        }
    }
    DisplayList* list = object.displayList();
    EdgeBuilder builder(list ? list->player() : nullptr, list, &object.edges);
    builder.fill0 = fill;
    builder.fillRule = options.evenOdd ? ruleEvenOdd : ruleNonZero;
    for (int i = 0; i < 4; ++i) {
        // Non-zero loops run the corners backwards.
        const int from = options.evenOdd ? i : (4 - i) % 4;
        const int to = options.evenOdd ? (i + 1) % 4 : (3 - i + 4) % 4;
        CurveSegment side;
        side.setLine(corners[from], corners[to]);
        builder.addCurve(side);
    }
}

void snapRectEdges(REdge* first, int32_t s)
{
    if (!first || !first->next || first->next->next || s <= 0)
        return;
    REdge* a = first;
    REdge* b = first->next;
    const auto vertical = [](const REdge* e) { return e->isLine && e->x0 == e->x1; };
    if (!vertical(a) || !vertical(b) || a->y0 != b->y0 || a->y1 != b->y1)
        return;
    REdge* left = a->x0 <= b->x0 ? a : b;
    REdge* right = left == a ? b : a;
    const int32_t w = 4 * s;
    auto up = [s](int32_t v) { return int32_t(std::ceil(double(v) / s) * s); };
    auto down = [s](int32_t v) { return int32_t(std::floor(double(v) / s) * s); };
    if (right->x0 - left->x0 > w) {
        left->x0 = left->x1 = left->cx = up(left->x0);
        right->x0 = right->x1 = right->cx = down(right->x0);
    }
    if (a->y1 - a->y0 > w) {
        for (REdge* e : {a, b}) {
            e->y0 = up(e->y0);
            e->y1 = down(e->y1);
            e->cy = (e->y0 + e->y1) / 2;
        }
    }
}

namespace {

// The bitmap over the rectangle, its pixels mapped by the bitmap matrix (pixels to twips).
void drawBitmapRect(SObject& object, RenderTransform& rt, uint32_t drawFlags, SCharacter* bitmapCharacter, const SRECT& rect,
                    const MATRIX& bitmapMatrix, bool smoothing, int32_t pixelSnapping)
{
    SBitmapCore* core = bitmapCharacter ? bitmapCharacter->bitmapCore.get() : nullptr;
    if (!core || (!core->hasSurface() && !core->hasPixels() && !core->hasTagSource()))
        return;
    DisplayList* list = object.displayList();
    const int32_t s = list ? list->pixelScale() : 1;
    const bool edgesOnly = (drawFlags & 1) != 0;
    const bool clip = object.clipDepth() != 0;
    RColor* fill;
    if (clip) {
        fill = RColor::newClip(object.colors);
    } else {
        fill = new RColor;
        fill->next = object.colors;
        object.colors = fill;
        fill->kind = RColor::kindBitmap;
    }
    MATRIX sampling;
    if (!clip && !edgesOnly) {
        const bool unscaled = drawnUnscaled(rt.matrix, s);
        if (s >= 2 && (pixelSnapping == 1 || (pixelSnapping == 2 && unscaled)))
            snapTranslation(rt.matrix, s);
        if (unscaled) {
            sampling = MATRIX();
            sampling.tx = int32_t(-(int64_t(rt.matrix.tx / s) << 16));
            sampling.ty = int32_t(-(int64_t(rt.matrix.ty / s) << 16));
        } else {
            sampling = bitmapSamplingMatrix(rt.matrix, bitmapMatrix, s, object.swfVersion() >= 8);
        }
        fill->bitmap = bitmapCharacter;
        fill->fillType = smoothing ? smoothClippedFill : hardClippedFill;
        fill->paintMatrix = bitmapMatrix;
        fill->inverseMatrix = sampling;
        fill->flags |= RColor::flagDeviceSampling;
        fill->colorTransform = rt.colorTransform;
        fill->blend = core->hasAlpha() || lowersAlpha(rt.colorTransform) ? RColor::blendTranslucent : RColor::blendOpaque;
        if (BitmapCacheItem* item = core->cacheItem())
            item->touch();
        if (list && list->rasterizer)
            list->rasterizer->buildCache(*fill);
    }
    RectEdgeOptions options;
    options.scale = s;
    options.evenOdd = list && list->graphicsCapture && object.swfVersion() >= 9;
    options.snapCorners = !clip && s != 1 &&
                          (core->snapCorners || (sampling.a > 0x10000 && sampling.d > 0x10000 && fill->transparent() &&
                                                 !(fill->fillType & 2)));
    addRectEdges(rect, rt.matrix, fill, options, object);
    if (core->snapEdges)
        snapRectEdges(object.edges, s);
}

} // namespace

void drawBitmapShape(SObject& object, RenderTransform& rt, uint32_t drawFlags)
{
    SCharacter* shape = object.character;
    if (!shape)
        return;
    drawBitmapRect(object, rt, drawFlags, shape->bitmap, shape->bounds, MATRIX::scaleFixed(twipsPerPixel16, twipsPerPixel16),
                   shape->smoothing, shape->pixelSnapping);
}

namespace {

// The frame a video object shows now, its decoder host made on first use; null while there is none.
SCharacter* currentVideoFrame(SObject& object)
{
    SCharacter* video = object.character;
    DisplayList* list = object.displayList();
    if (!video || !video->video || !list || !list->player())
        return nullptr;
    if (!object.aux().attachedVideo) {
        std::unique_ptr<VideoAttachment> host = list->player()->services().attachVideo(object);
        if (!host)
            return nullptr;
        object.makeAuxOwn().attachedVideo = std::move(host);
    }
    SCharacter* frame = object.aux().attachedVideo->frameBitmap(object);
    SBitmapCore* core = frame ? frame->bitmapCore.get() : nullptr;
    return core && core->width() > 0 && core->height() > 0 ? frame : nullptr;
}

} // namespace

void drawVideo(SObject& object, RenderTransform& rt, uint32_t drawFlags)
{
    SCharacter* frame = currentVideoFrame(object);
    if (!frame)
        return;
    // The frame fills the character's rectangle whatever its own size.
    const SCharacter* video = object.character;
    const SBitmapCore& core = *frame->bitmapCore;
    const SRECT& rect = video->bounds;
    const MATRIX stretch = MATRIX::scaleFixed(int32_t((int64_t(rect.xmax - rect.xmin) << 16) / core.width()),
                                              int32_t((int64_t(rect.ymax - rect.ymin) << 16) / core.height()));
    drawBitmapRect(object, rt, drawFlags, frame, rect, stretch, video->video->flags & 1, 0);
}

void drawVideo(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu)
{
    SCharacter* frame = currentVideoFrame(object);
    if (!frame)
        return;
    // The renderer draws a bitmap at 20 units a pixel: those units are stretched over the rectangle.
    const SCharacter* video = object.character;
    SBitmapCore& core = *frame->bitmapCore;
    const SRECT& rect = video->bounds;
    RenderTransform placed = rt;
    MATRIX stretch = MATRIX::scaleFloat(float(double(rect.xmax - rect.xmin) / (core.width() * 20.0)),
                                        float(double(rect.ymax - rect.ymin) / (core.height() * 20.0)));
    placed.matrix = MATRIX::concat(stretch, placed.matrix);
    gpu.drawBitmapPixels(core, video->video->flags & 1, placed);
}

} // namespace display
