#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

// Tab stops of a text block; the text engine implements it.
class TabStopSource
{
public:
    // Alignment 1 start, 2 centre, 3 decimal, 4 end.
    struct Stop
    {
        int32_t position;
        uint32_t alignment;
    };
    // The first stop after the width so far; false when there is none.
    virtual bool nextStop(int32_t widthSoFar, Stop* stop) = 0;
    // Whether a tab without room still gets one pixel.
    virtual bool givesPixelWithoutRoom(int32_t remaining) = 0;

protected:
    ~TabStopSource() = default;
};

// Whether a decimal tab stop's token starts at a text offset.
class DecimalTokenMatcher
{
public:
    virtual bool startsToken(uint32_t textOffset) = 0;

protected:
    ~DecimalTokenMatcher() = default;
};

// Soft hyphen points of a block's text, present only when the text holds soft hyphens.
class SoftHyphenBreaker
{
public:
    struct Points;
    // The soft hyphens between two text offsets, or null.
    virtual Points* points(uint32_t wordStart, uint32_t wordEnd) = 0;
    virtual bool hasMore(Points* points) = 0;
    virtual void nextPoint(Points* points) = 0;
    // A shaped array of the word up to the point and a hyphen, with the elements to insert.
    virtual ElementArray* makeFragment(Points* points, EngineError* error, uint32_t* firstOut, uint32_t* endOut) = 0;
    virtual void releaseFragment(ElementArray* fragment) = 0;
    virtual void releasePoints(Points* points) = 0;

protected:
    ~SoftHyphenBreaker() = default;
};

} // namespace fonts
