#include "fonts/scaler/HintMap.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/scaler/BlueZones.h"
#include "fonts/scaler/HintMask.h"
#include "fonts/scaler/ScalerArray.h"
#include "fonts/scaler/ScalerMath.h"

#include <initializer_list>
#include <cstring>

namespace fonts {

namespace {

constexpr int32_t kHalfPixel = 0x8000;
// Width markers of ghost stems (bottom-only and top-only edges) in Type 2 charstrings.
constexpr int32_t kGhostBottomWidth = -21 * 0x10000;
constexpr int32_t kGhostTopWidth = -20 * 0x10000;

int32_t pixelCeil(int32_t v)
{
    return int32_t((int64_t{v} + 0xffff) & ~int64_t{0xffff});
}

int32_t pixelFloor(int32_t v)
{
    return v & ~0xffff;
}

} // namespace

void HintEdge::fromStem(const StemHint& stem, int64_t index, int32_t origin, int32_t scale, int32_t darkenY,
                        HintEdge* bottom, HintEdge* top)
{
    *bottom = HintEdge{};
    *top = HintEdge{};
    const int32_t width = wrapSub(stem.top, stem.bottom);
    if (width == kGhostBottomWidth) {
        *bottom = {kGhostBottom, index, stem.top, 0, scale};
    } else if (width == kGhostTopWidth) {
        *top = {kGhostTop, index, stem.bottom, 0, scale};
    } else if (width < 0) {
        *bottom = {kPairBottom, index, stem.top, 0, scale};
        *top = {kPairTop, index, stem.bottom, 0, scale};
    } else {
        *bottom = {kPairBottom, index, stem.bottom, 0, scale};
        *top = {kPairTop, index, stem.top, 0, scale};
    }
    if (top->isValid())
        top->coordinate = wrapAdd(top->coordinate, wrapAdd(darkenY, darkenY));
    for (HintEdge* edge : {bottom, top}) {
        if (!edge->isValid())
            continue;
        edge->coordinate = wrapAdd(edge->coordinate, origin);
        if (stem.used) {
            edge->device = edge->isTop() ? stem.topDevice : stem.bottomDevice;
            edge->flags |= kLocked;
        } else {
            edge->device = FixedMul(edge->coordinate, scale);
        }
    }
}

void HintMap::init(HintMap* initial, ScalerArray* moveList, const BlueZones* zones, bool hintingOn, int32_t mapScale,
                   int32_t darkening)
{
    initialMap = initial;
    moves = moveList;
    blues = zones;
    valid = false;
    hinting = hintingOn;
    scale = mapScale;
    darkenY = darkening;
    count = 0;
    lastIndex = 0;
}

int32_t HintMap::map(int32_t y)
{
    if (count == 0 || !hinting)
        return FixedMul(y, scale);
    uint32_t i = lastIndex < count ? lastIndex : 0;
    while (i + 1 < count && edges[i + 1].coordinate <= y)
        ++i;
    while (i > 0 && edges[i].coordinate > y)
        --i;
    lastIndex = i;
    if (i == 0 && y < edges[0].coordinate)
        return wrapAdd(edges[0].device, FixedMul(wrapSub(y, edges[0].coordinate), scale));
    return wrapAdd(edges[i].device, FixedMul(wrapSub(y, edges[i].coordinate), edges[i].scale));
}

void HintMap::insertHint(HintEdge bottom, HintEdge top)
{
    const bool isPair = bottom.isValid() && top.isValid();
    HintEdge* first = bottom.isValid() ? &bottom : &top;
    HintEdge* last = top.isValid() ? &top : &bottom;
    if (!first->isValid())
        return;
    uint32_t index = 0;
    while (index < count && edges[index].coordinate <= first->coordinate)
        ++index;
    const bool insidePair = index < count && edges[index].isTop() && edges[index].isPair();
    if (index < count && ((isPair && edges[index].coordinate < last->coordinate) || insidePair))
        return;
    if (initialMap && initialMap->valid && !first->isLocked()) {
        if (isPair) {
            // The stem keeps its nominal width around its mapped middle.
            const int32_t mid = initialMap->map(int32_t((int64_t{first->coordinate} + last->coordinate) / 2));
            const int32_t half = FixedMul(wrapSub(last->coordinate, first->coordinate) / 2, scale);
            first->device = wrapSub(mid, half);
            last->device = wrapAdd(mid, half);
        } else {
            first->device = initialMap->map(first->coordinate);
        }
    }
    if (index > 0 && first->device < edges[index - 1].device)
        return;
    if (index < count && last->device > edges[index].device)
        return;
    const uint32_t added = isPair ? 2 : 1;
    if (count + added > kMaxEdges)
        return;
    std::memmove(&edges[index + added], &edges[index], (count - index) * sizeof(HintEdge));
    first->scale = scale;
    edges[index] = *first;
    if (isPair) {
        last->scale = scale;
        edges[index + 1] = *last;
    }
    count += added;
}

void HintMap::setSegmentScales(uint32_t i)
{
    if (i > 0 && edges[i].coordinate != edges[i - 1].coordinate)
        edges[i - 1].scale = FixedDiv(wrapSub(edges[i].device, edges[i - 1].device),
                                      wrapSub(edges[i].coordinate, edges[i - 1].coordinate));
}

void HintMap::adjust()
{
    moves->clear();
    uint32_t i = 0;
    while (i < count) {
        const uint32_t j = edges[i].isPair() && edges[i].isBottom() && i + 1 < count ? i + 1 : i;
        if (!edges[i].isLocked()) {
            const int32_t upI = wrapSub(pixelCeil(edges[i].device), edges[i].device);
            const int32_t upJ = wrapSub(pixelCeil(edges[j].device), edges[j].device);
            const int32_t downI = wrapSub(pixelFloor(edges[i].device), edges[i].device);
            const int32_t downJ = wrapSub(pixelFloor(edges[j].device), edges[j].device);
            const int32_t moveUp = upI < upJ ? upI : upJ;
            const int32_t moveDown = downI > downJ ? downI : downJ;
            const bool noRoomAbove =
                j + 1 < count && edges[j + 1].device < int64_t{edges[j].device} + moveUp + kHalfPixel;
            const bool noRoomBelow = i > 0 && edges[i - 1].device > int64_t{edges[i].device} + moveDown - kHalfPixel;
            int32_t move = 0;
            bool save = false;
            if (noRoomAbove) {
                if (noRoomBelow) {
                    save = true;
                } else {
                    move = moveDown;
                    save = moveUp < -int64_t{moveDown};
                }
            } else {
                move = noRoomBelow ? moveUp : (-int64_t{moveDown} < moveUp ? moveDown : moveUp);
            }
            if (save && j + 1 < count && !edges[j + 1].isLocked()) {
                const HintMove wanted{j, wrapSub(moveUp, move), 0};
                moves->append(&wanted);
            }
            edges[i].device = wrapAdd(edges[i].device, move);
            if (j != i)
                edges[j].device = wrapAdd(edges[j].device, move);
        }
        setSegmentScales(i);
        if (j != i)
            setSegmentScales(j);
        i = j + 1;
    }
    for (uint64_t k = moves->count(); k-- > 0;) {
        const HintMove wanted = *moves->item<HintMove>(k);
        const uint32_t j = uint32_t(wanted.upperEdge);
        if (j + 1 >= count || edges[j + 1].device < int64_t{edges[j].device} + wanted.move + kHalfPixel)
            continue;
        edges[j].device = wrapAdd(edges[j].device, wanted.move);
        const bool partner = edges[j].isPair() && edges[j].isTop() && j > 0;
        if (partner)
            edges[j - 1].device = wrapAdd(edges[j - 1].device, wanted.move);
        for (uint32_t e = partner ? j - 1 : j; e <= j + 1; ++e)
            setSegmentScales(e);
    }
}

bool HintMap::build(ScalerArray* hstems, ScalerArray* vstems, HintMask* mask, int32_t origin, bool initial)
{
    if (!initial && initialMap && !initialMap->valid) {
        HintMask fresh{mask->error, false, false, 0, 0, {}};
        if (!initialMap->build(hstems, vstems, &fresh, origin, true))
            return false;
    }
    const uint32_t stemCount = uint32_t(hstems->count() + vstems->count());
    if (!mask->valid) {
        mask->setAll(stemCount);
        if (!mask->valid)
            return false;
    }
    count = 0;
    lastIndex = 0;
    if (blues->emBoxHints) {
        insertHint(blues->emBoxBottom, HintEdge{});
        insertHint(HintEdge{}, blues->emBoxTop);
    }
    HintMask remaining = *mask;
    const uint32_t hstemCount = uint32_t(hstems->count());
    for (uint32_t i = 0; i < hstemCount; ++i) {
        if (!mask->bit(i))
            continue;
        HintEdge bottom, top;
        HintEdge::fromStem(*hstems->item<StemHint>(i), i, origin, scale, darkenY, &bottom, &top);
        if (bottom.isLocked() || top.isLocked() || blues->capture(&bottom, &top)) {
            insertHint(bottom, top);
            remaining.clearBit(i);
        }
    }
    if (initial) {
        if (count == 0 || edges[0].coordinate > 0 || edges[count - 1].coordinate < 0) {
            const HintEdge baseline{HintEdge::kGhostBottom | HintEdge::kLocked | HintEdge::kSynthetic, 0, 0, 0, scale};
            insertHint(baseline, HintEdge{});
        }
    } else {
        for (uint32_t i = 0; i < hstemCount; ++i) {
            if (!remaining.bit(i))
                continue;
            HintEdge bottom, top;
            HintEdge::fromStem(*hstems->item<StemHint>(i), i, origin, scale, darkenY, &bottom, &top);
            insertHint(bottom, top);
        }
    }
    adjust();
    if (!initial) {
        for (uint32_t e = 0; e < count; ++e) {
            if (edges[e].isSynthetic() || edges[e].stemIndex < 0 || uint64_t(edges[e].stemIndex) >= hstemCount)
                continue;
            StemHint* stem = hstems->item<StemHint>(uint64_t(edges[e].stemIndex));
            (edges[e].isTop() ? stem->topDevice : stem->bottomDevice) = edges[e].device;
            stem->used = 1;
        }
    }
    valid = true;
    mask->isNew = false;
    return true;
}

} // namespace fonts
