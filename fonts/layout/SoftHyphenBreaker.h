#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>

namespace fonts {

struct ElementArray;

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
