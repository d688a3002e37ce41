#pragma once

#include <cstdint>

namespace fonts {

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

} // namespace fonts
