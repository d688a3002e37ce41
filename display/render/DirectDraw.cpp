// Drawing straight into a platform surface: objects of solid rectangles filled directly, the
// rectangular clips they may be filled under, and the enclosing clips restored after a flush.

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/render/RColor.h"
#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderPass.h"

#include <algorithm>

namespace display {

namespace {

int32_t rasterScaleOf(const RenderPass& pass)
{
    return pass.list ? pass.list->pixelScale() : 1;
}

int32_t toPixel(int32_t v, int32_t s)
{
    return (v + s / 2) / s;
}

bool straightVertical(const REdge& e)
{
    return e.isLine && e.x0 == e.cx && e.cx == e.x1 && e.y0 < e.y1;
}

// The clip layer before o among its siblings whose fills are exactly the clip fill c.
const SObject* earlierClipLayer(const SObject& o, const RColor* c)
{
    if (!o.parent)
        return nullptr;
    for (const SObject* s = o.parent->firstChild; s && s != &o; s = s->nextSibling) {
        if (s->clipDepth() && s->colors == c)
            return s;
    }
    return nullptr;
}

// The object whose shapes make clip fill c, found from o up through its ancestors: a mask or a clip layer
// whose fills are c alone. None for a clip a pass keeps apart from its maker's fills (the maker's shapes
// were pending in the pass for another clip).
const SObject* clipProducer(const SObject& o, const RColor* c, bool searchSiblings)
{
    for (const SObject* r = &o; r; r = r->parent) {
        const SObject* candidate = r->maskPartner();
        if (!candidate && searchSiblings)
            candidate = earlierClipLayer(*r, c);
        if (!candidate || candidate->colors != c || c->next)
            continue;
        if ((candidate->flags & SObject::IsMask) || candidate->clipDepth())
            return candidate;
    }
    return nullptr;
}

// The rectangle, in device units, that the producer of clip fill c cuts to; false when no producer is
// found or it is not made of rectangles.
bool clipProducerRect(const SObject& o, const RColor* c, bool searchSiblings, SRECT& rect)
{
    const SObject* producer = clipProducer(o, c, searchSiblings);
    // Rectangles side by side clip to less than their union.
    bool nested = false;
    rect.setEmpty();
    return producer && producer->maskRectangle(nested, rect) && nested;
}

} // namespace

bool SObject::maskRectangle(bool& nested, SRECT& rect) const
{
    for (const SObject* o = this; o; o = o->nextInSubtree(this)) {
        const REdge* first = o->edges;
        if (!first)
            continue;
        const REdge* second = first->next;
        if (!second || second->next || !straightVertical(*first) || !straightVertical(*second) || first->x0 == second->x0) {
            nested = false;
            return false;
        }
        const SRECT own {std::min(first->x0, second->x0), std::max(first->x0, second->x0), std::max(first->y0, second->y0),
                         std::min(first->y1, second->y1)};
        if (rect.isEmpty()) {
            rect = own;
            nested = true;
        } else {
            const SRECT both = rectUnion(rect, own);
            nested = nested && (both == rect || both == own);
            rect = both;
        }
    }
    return true;
}

bool SObject::clipRectangle(const RColor* clip, SRECT* out, bool searchSiblings) const
{
    if (!RColor::isClipFill(clip))
        return true;
    const int32_t s = displayList() ? displayList()->pixelScale() : 1;
    SRECT all;
    all.setEmpty();
    bool first = true;
    for (const RColor* c = clip; RColor::isClipFill(c); c = c->clipChain) {
        SRECT device;
        if (!clipProducerRect(*this, c, searchSiblings, device) || device.isEmpty())
            return false;
        const SRECT pixels {toPixel(device.xmin, s), toPixel(device.xmax, s), toPixel(device.ymin, s), toPixel(device.ymax, s)};
        if (pixels.xmin >= pixels.xmax || pixels.ymin >= pixels.ymax)
            return false;
        all = first ? pixels : rectIntersect(all, pixels);
        first = false;
    }
    if (!out)
        return true;
    *out = all;
    return !all.isEmpty() && all.xmin < all.xmax && all.ymin < all.ymax;
}

void SObject::addMaskEdges(RenderPass& pass, RColor* clip) const
{
    for (const SObject* o = this; o; o = o->nextInSubtree(this)) {
        if (o->edges && o->edges->fill1 == clip) {
            pass.rasterizer->addColors(o->edges, nullptr, nullptr, nullptr);
        } else if (o->edges) {
            // The shapes clip for another mask too (one inside a clip layer of the object it masks) and
            // carry that one's clip: a copy carries this one's.
            REdge* copies = nullptr;
            REdge** tail = &copies;
            for (const REdge* edge = o->edges; edge; edge = edge->next) {
                *tail = new REdge(*edge);
                (*tail)->fill1 = clip;
                if (edge->fill2)
                    (*tail)->fill2 = clip;
                tail = &(*tail)->next;
            }
            *tail = nullptr;
            pass.rasterizer->keepUntilPassEnds(copies, nullptr);
            pass.rasterizer->addColors(copies, nullptr, nullptr, nullptr);
        }
    }
}

void SObject::restoreClips(RenderPass& pass, RColor* clip) const
{
    // The clips the drawing is under, each with its own fill: a mask or clip layer may carry another one
    // too, which the clip tells apart.
    for (RColor* c = clip; RColor::isClipFill(c); c = c->clipChain) {
        if (const SObject* producer = clipProducer(*this, c, true))
            producer->addMaskEdges(pass, c);
    }
}

void SObject::beginDirectDraw(RenderPass& pass, RColor* clip) const
{
    pass.rasterizer->flush();
    restoreClips(pass, clip);
}

bool SObject::fillRectsDirect(RenderPass& pass, RColor* clip)
{
    constexpr int maxPairs = 16;
    DirectSurface* surface = pass.rasterizer ? pass.rasterizer->directSurface() : nullptr;
    if (!edges || !surface)
        return false;
    struct Pair {
        const REdge* left;
        const REdge* right;
    };
    Pair pairs[maxPairs];
    int count = 0;
    auto plainVertical = [](const REdge* e) {
        return straightVertical(*e) && e->fill1 && !e->fill2 && e->fill1->kind == RColor::kindSolid;
    };
    for (const REdge* e = edges; e; e = e->next->next) {
        if (!e->next || count == maxPairs)
            return false;
        const REdge* right = e->next;
        if (!plainVertical(e) || !plainVertical(right) || e->x0 == right->x0)
            return false;
        for (int i = 0; i < count; ++i) {
            if (pairs[i].left->fill1 == e->fill1 || pairs[i].left->fill1 == right->fill1)
                return false;
        }
        pairs[count++] = {e, right};
    }
    const bool clipped = RColor::isClipFill(clip);
    SRECT clipPixels;
    if (clipped && !clipRectangle(clip, &clipPixels, true))
        return false;
    // Everything is decided before the first fill, so that a refusal leaves nothing drawn twice.
    const int32_t s = rasterScaleOf(pass);
    SRECT fills[maxPairs];
    uint32_t colours[maxPairs];
    int fillCount = 0;
    for (int i = count - 1; i >= 0; --i) {
        const Pair& pair = pairs[i];
        SRECT device {std::min(pair.left->x0, pair.right->x0), std::max(pair.left->x0, pair.right->x0), std::min(pair.right->y0, pair.left->y1),
            std::max(pair.right->y0, pair.left->y1)};
        device = rectIntersect(device, pass.region);
        if (device.isEmpty())
            continue;
        SRECT pixels {std::max(0, toPixel(device.xmin, s)), std::min(surface->width(), toPixel(device.xmax, s)),
                      std::max(0, toPixel(device.ymin, s)), std::min(surface->height(), toPixel(device.ymax, s))};
        if (pixels.xmin >= pixels.xmax || pixels.ymin >= pixels.ymax)
            continue;
        if (clipped) {
            pixels = rectIntersect(pixels, clipPixels);
            if (pixels.isEmpty() || pixels.xmin >= pixels.xmax || pixels.ymin >= pixels.ymax)
                return false;
        }
        const uint32_t colour = pair.left->fill1->colorARGB();
        if (colour == 0)
            continue;
        fills[fillCount] = pixels;
        colours[fillCount++] = colour;
    }
    beginDirectDraw(pass, clip);
    for (int i = 0; i < fillCount; ++i) {
        if (!surface->fillRect(fills[i], colours[i]))
            return false;
    }
    return true;
}

} // namespace display
