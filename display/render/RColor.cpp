#include "display/render/RColor.h"

#include "display/render/REdge.h"
#include "display/render/Rasterizer.h"

#include <algorithm>

namespace display {

namespace {

void noDirect(RColor&, int32_t, int32_t, bool) {}
void noSpan(RColor&, int32_t, int32_t, LanePixel*) {}
void zeroPixel(RColor& fill, int32_t)
{
    fill.colour = {};
}

} // namespace

RColor::RColor(bool noClones)
{
    installDefaultProcs();
    if (!noClones) {
        clones = new RColor*[maxClones];
        std::fill(clones, clones + maxClones, nullptr);
    }
}

RColor::~RColor()
{
    // Clones live in a job's scratch pool and own nothing.
    if (isClone)
        return;
    if (context)
        context->releaseCache(*this);
    releaseData();
    delete[] clones;
}

void RColor::releaseData()
{
    if (dataRelease)
        dataRelease(*this);
    data = nullptr;
    dataRelease = nullptr;
}

void RColor::changeKind(uint8_t newKind)
{
    if (context)
        context->releaseCache(*this);
    flags &= uint8_t(~flagPrepared);
    context = nullptr;
    clearClones();
    releaseData();
    savedKind = kind;
    kind = newKind;
}

void RColor::installDefaultProcs()
{
    directProc = noDirect;
    spanProc = noSpan;
    pixelProc = zeroPixel;
}

void RColor::clearClones()
{
    if (clones)
        std::fill(clones, clones + maxClones, nullptr);
}

void RColor::setSolidColour(const ColorTransform* transform, int32_t r, int32_t g, int32_t b, int32_t a)
{
    if (kind != kindSolid)
        changeKind(kindSolid);
    uint16_t lanes[4] = {uint16_t(std::clamp(b, 0, 255)), uint16_t(std::clamp(g, 0, 255)),
                         uint16_t(std::clamp(r, 0, 255)), uint16_t(std::clamp(a, 0, 255))};
    if (transform && transform->flags != 0)
        transform->applyToLanes(lanes, 1);
    colour = {lanes[0], lanes[1], lanes[2], lanes[3]};
    if (colour.a > 254) {
        blend = blendOpaque;
        return;
    }
    const uint32_t k = uint32_t(colour.a) + 1;
    colour.b = uint16_t((k * colour.b) >> 8);
    colour.g = uint16_t((k * colour.g) >> 8);
    colour.r = uint16_t((k * colour.r) >> 8);
    blend = blendTranslucent;
}

void RColor::setColorARGB(uint32_t argb)
{
    setSolidColour(nullptr, int32_t((argb >> 16) & 0xff), int32_t((argb >> 8) & 0xff), int32_t(argb & 0xff), int32_t(argb >> 24));
}

void RColor::deleteList(RColor* head)
{
    while (head) {
        RColor* next = head->next;
        delete head;
        head = next;
    }
}

RColor* RColor::newClip(RColor*& list)
{
    auto* clip = new RColor;
    clip->kind = kindClip;
    clip->flags = flagPrepared;
    clip->next = list;
    list = clip;
    return clip;
}

REdge REdge::line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, RColor* fill, uint8_t rule, int8_t dir)
{
    REdge e;
    e.fill1 = fill;
    e.rule = rule;
    e.dir = dir;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        e.dir = int8_t(-dir);
    }
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    const SPOINT middle = pointMidpoint({x0, y0}, {x1, y1});
    e.cx = middle.x;
    e.cy = middle.y;
    return e;
}

void REdge::deleteList(REdge* head)
{
    while (head) {
        REdge* next = head->next;
        delete head;
        head = next;
    }
}

} // namespace display
