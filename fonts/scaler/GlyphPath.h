#pragma once

#include "fonts/scaler/HintMap.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/scaler/ScalerArray.h"

#include <cstdint>

namespace fonts {

struct CffScaler;
struct HintMask;

struct CharPoint
{
    int32_t x, y; // 16.16 character space
};

// Where charstrings draw: offsets every segment sideways for darkening, joins neighbouring offset
// segments, maps points through the hint map and the outer transform and hands device elements to
// the sink. One element is held back so that its end can move to the join with the next.
struct GlyphPath
{
    CffScaler* scaler;
    OutlineSink* sink;
    HintMap hintMap;
    HintMap firstHintMap; // current at the last move; used for closing
    HintMap initialHintMap;
    ScalerArray moves; // HintMove
    int32_t scaleX, shear, scaleY;
    int32_t translateX, translateY;
    ScalerArray* hstems;
    ScalerArray* vstems;
    HintMask* mask;
    int32_t hintOrigin;
    bool darken;
    int32_t xOffset, yOffset;
    int32_t miterLimit;
    int32_t snapThreshold;
    bool movePending, pathOpen, elementQueued;
    CharPoint start, current;
    OutlinePoint currentDevice;
    CharPoint offsetStart0, offsetStart1;
    int32_t queuedOperation;
    CharPoint queued[4];

    void init(CffScaler* scaler, OutlineSink* sink, ScalerArray* hstems, ScalerArray* vstems, HintMask* mask,
              int32_t translateX, int32_t translateY);
    void moveTo(int32_t x, int32_t y);
    void lineTo(int32_t x, int32_t y);
    void curveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void closeOpenPath();
    void finish();

    OutlinePoint hintPoint(HintMap* map, CharPoint p);
    CharPoint computeOffset(CharPoint from, CharPoint to);
    bool computeIntersection(CharPoint u1, CharPoint u2, CharPoint v1, CharPoint v2, CharPoint* join) const;

private:
    void rebuildMap();
    void pushMove(CharPoint p);
    void pushPrevElement(HintMap* map, CharPoint* nextP0, CharPoint nextP1, bool closing);
    void emit(const OutlineElement& element);
};

} // namespace fonts
