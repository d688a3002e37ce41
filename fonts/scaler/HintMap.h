#pragma once

#include <cstdint>

namespace fonts {

struct BlueZones;
struct HintMask;
struct ScalerArray;
struct StemHint;

// One edge of a stem in a hint map.
struct HintEdge
{
    enum Flags : uint32_t {
        kGhostBottom = 0x01,
        kGhostTop = 0x02,
        kPairBottom = 0x04,
        kPairTop = 0x08,
        kLocked = 0x10,
        kSynthetic = 0x20,
    };

    uint32_t flags; // 0: no edge
    int64_t stemIndex;
    int32_t coordinate; // character space
    int32_t device;
    int32_t scale; // of the map segment that starts here

    bool isValid() const { return flags != 0; }
    bool isBottom() const { return (flags & (kGhostBottom | kPairBottom)) != 0; }
    bool isTop() const { return (flags & (kGhostTop | kPairTop)) != 0; }
    bool isPair() const { return (flags & (kPairBottom | kPairTop)) != 0; }
    bool isLocked() const { return (flags & kLocked) != 0; }
    bool isSynthetic() const { return (flags & kSynthetic) != 0; }

    // The edges of stem i, with its top raised by 2·darkenY and both shifted by the origin.
    static void fromStem(const StemHint& stem, int64_t index, int32_t origin, int32_t scale, int32_t darkenY,
                         HintEdge* bottom, HintEdge* top);
};

// A wanted upward move of a stem that had no room on the first pass.
struct HintMove
{
    uint64_t upperEdge;
    int32_t move;
    int32_t unused;
};

// The piecewise-linear map of character-space y to device y that puts stem edges on whole pixels.
struct HintMap
{
    static constexpr uint32_t kMaxEdges = 192;

    HintMap* initialMap;
    ScalerArray* moves;
    const BlueZones* blues;
    bool valid;
    bool hinting;
    int32_t scale;
    int32_t darkenY;
    uint32_t count;
    uint32_t lastIndex;
    HintEdge edges[kMaxEdges];

    void init(HintMap* initial, ScalerArray* moveList, const BlueZones* zones, bool hintingOn, int32_t mapScale,
              int32_t darkening);
    int32_t map(int32_t y);
    void insertHint(HintEdge bottom, HintEdge top);
    void adjust();
    // Returns false when the mask needs more than 96 bits (the error is recorded).
    bool build(ScalerArray* hstems, ScalerArray* vstems, HintMask* mask, int32_t origin, bool initial);

private:
    void setSegmentScales(uint32_t i);
};

} // namespace fonts
