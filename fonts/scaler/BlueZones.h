#pragma once

#include "fonts/scaler/HintMap.h"

#include <cstdint>

namespace fonts {

struct CffPrivate;
struct FontFace;

struct BlueZone
{
    int32_t bottom, top; // character space
    int32_t flat;        // the edge overshoots are measured from
    int32_t flatDevice;
    bool isBottomZone;
};

// Alignment zones at one size: stems whose edges fall in a zone snap to the zone's flat edge, so
// baselines and x-heights line up across glyphs.
struct BlueZones
{
    static constexpr uint32_t kMaxZones = 12;

    const CffPrivate* values;
    int32_t scale;
    bool suppressOvershoot;
    bool emBoxHints;
    int32_t blueScale;
    int32_t boost;
    HintEdge emBoxBottom, emBoxTop;
    uint32_t count;
    BlueZone zones[kMaxZones];

    void build(const CffPrivate* values, FontFace* face, int32_t scale, int32_t darkenY, bool darkeningEnabled);
    // Moves both valid edges by the same amount and locks them when a zone captures one.
    bool capture(HintEdge* bottom, HintEdge* top) const;
};

} // namespace fonts
