#include "fonts/scaler/BlueZones.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/scaler/CffFont.h"
#include "fonts/scaler/ScalerMath.h"

#include <cstdlib>
#include <initializer_list>

namespace fonts {

namespace {

constexpr int32_t kBlueOnePixel = 0x10000;
constexpr int32_t kBoostFactor = 39322; // 0.6
constexpr int32_t kMaxBoost = 0x7fff;

int32_t roundToPixel(int32_t v)
{
    return int32_t((int64_t{v} + 0x8000) & ~int64_t{0xffff});
}

} // namespace

void BlueZones::build(const CffPrivate* privateValues, FontFace* face, int32_t mapScale, int32_t darkenY,
                      bool darkeningEnabled)
{
    values = privateValues;
    scale = mapScale;
    suppressOvershoot = false;
    emBoxHints = false;
    blueScale = privateValues->blueScale;
    boost = 0;
    emBoxBottom = emBoxTop = HintEdge{};
    count = 0;

    const CffPrivate& p = *privateValues;
    int32_t emBottom = -120 << 16, emTop = 880 << 16;
    if (face) {
        EngineError ignored = 0;
        int32_t unitsPerEm = FontFace::unitsPerEm(&ignored, face);
        if (unitsPerEm == 0)
            unitsPerEm = 1000;
        const LineMetrics line = face->lineMetrics();
        if (line.ascender - line.descender == unitsPerEm) {
            emBottom = line.descender << 16;
            emTop = line.ascender << 16;
        }
    }
    const bool emBoxOnly = p.blueValueCount == 4 && p.blueValues[0] < emBottom && p.blueValues[1] < emBottom &&
                           p.blueValues[2] > emTop && p.blueValues[3] > emTop;
    if (p.languageGroup == 1 && (p.blueValueCount == 0 || emBoxOnly)) {
        emBoxBottom = {HintEdge::kGhostBottom | HintEdge::kLocked | HintEdge::kSynthetic, 0, emBottom,
                       wrapSub(roundToPixel(FixedMul(emBottom, scale)), 0x8000), scale};
        const int32_t top = wrapAdd(emTop, wrapAdd(darkenY, darkenY));
        emBoxTop = {HintEdge::kGhostTop | HintEdge::kLocked | HintEdge::kSynthetic, 0, top,
                    wrapAdd(roundToPixel(FixedMul(top, scale)), 0x8000), scale};
        emBoxHints = true;
        return;
    }

    int32_t maxHeight = 0;
    const auto addZones = [&](const int32_t* pairs, int32_t valueCount, bool blueValues) {
        for (int32_t i = 0; i + 1 < valueCount && count < kMaxZones; i += 2) {
            int32_t bottom = pairs[i], top = pairs[i + 1];
            if (top < bottom)
                continue;
            if (int64_t{top} - bottom > maxHeight)
                maxHeight = wrapSub(top, bottom);
            BlueZone& zone = zones[count++];
            zone.isBottomZone = !blueValues || i == 0;
            if (!zone.isBottomZone) {
                bottom = wrapAdd(bottom, wrapAdd(darkenY, darkenY));
                top = wrapAdd(top, wrapAdd(darkenY, darkenY));
            }
            zone.bottom = bottom;
            zone.top = top;
            zone.flat = zone.isBottomZone ? top : bottom;
        }
    };
    addZones(p.blueValues, p.blueValueCount, true);
    addZones(p.otherBlues, p.otherBlueCount, false);

    // Family alignment: a zone within one pixel of the family's zone takes the family's edge.
    const int32_t onePixel = scale > 0 ? FixedDiv(kBlueOnePixel, scale) : 0;
    for (uint32_t z = 0; z < count; ++z) {
        BlueZone& zone = zones[z];
        const int32_t own = zone.flat;
        int64_t best = onePixel;
        const auto consider = [&](int32_t edge) {
            const int64_t distance = std::llabs(int64_t{own} - edge);
            if (distance < best) {
                zone.flat = edge;
                best = distance;
            }
            return distance == 0;
        };
        if (zone.isBottomZone) {
            for (int32_t i = 0; i + 1 < p.familyOtherBlueCount; i += 2)
                if (consider(p.familyOtherBlues[i + 1]))
                    break;
            if (p.familyBlueCount >= 2)
                consider(p.familyBlues[1]);
        } else {
            for (int32_t i = 2; i + 1 < p.familyBlueCount; i += 2)
                if (consider(wrapAdd(p.familyBlues[i], wrapAdd(darkenY, darkenY))))
                    break;
        }
    }

    if (maxHeight > 0 && blueScale > FixedDiv(kBlueOnePixel, maxHeight))
        blueScale = FixedDiv(kBlueOnePixel, maxHeight);
    if (scale < blueScale) {
        suppressOvershoot = true;
        boost = FixedMul(kBoostFactor, kBlueOnePixel - FixedDiv(scale, blueScale));
        if (boost > kMaxBoost)
            boost = kMaxBoost;
    }
    if (darkeningEnabled)
        boost = 0;
    for (uint32_t z = 0; z < count; ++z) {
        BlueZone& zone = zones[z];
        const int32_t device = FixedMul(zone.flat, scale);
        zone.flatDevice = roundToPixel(zone.isBottomZone ? wrapSub(device, boost) : wrapAdd(device, boost));
    }
}

bool BlueZones::capture(HintEdge* bottom, HintEdge* top) const
{
    const int32_t fuzz = values->blueFuzz;
    const int32_t shift = values->blueShift;
    int32_t move = 0;
    bool captured = false;
    for (uint32_t z = 0; z < count && !captured; ++z) {
        const BlueZone& zone = zones[z];
        HintEdge* edge = zone.isBottomZone ? bottom : top;
        if (!edge->isValid() || edge->coordinate < int64_t{zone.bottom} - fuzz ||
            edge->coordinate > int64_t{zone.top} + fuzz)
            continue;
        int32_t device;
        if (suppressOvershoot) {
            device = zone.flatDevice;
        } else if (zone.isBottomZone) {
            device = roundToPixel(edge->device);
            if (int64_t{zone.top} - edge->coordinate >= shift && device > int64_t{zone.flatDevice} - kBlueOnePixel)
                device = wrapSub(zone.flatDevice, kBlueOnePixel);
        } else {
            device = roundToPixel(edge->device);
            if (int64_t{edge->coordinate} - zone.bottom >= shift && device < int64_t{zone.flatDevice} + kBlueOnePixel)
                device = wrapAdd(zone.flatDevice, kBlueOnePixel);
        }
        move = wrapSub(device, edge->device);
        captured = true;
    }
    if (!captured)
        return false;
    for (HintEdge* edge : {bottom, top}) {
        if (edge->isValid()) {
            edge->device = wrapAdd(edge->device, move);
            edge->flags |= HintEdge::kLocked;
        }
    }
    return true;
}

} // namespace fonts
