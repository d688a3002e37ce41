#pragma once

#include <cstdint>

namespace player {

// SRECT: the player's integer rectangle.
struct SRECT
{
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;

    bool operator==(const SRECT&) const = default;
};

// Fits a stage into a full screen keeping its aspect ratio, centred; the strips before and after
// the viewport go to borders (when given). Answers the number of non-empty strips.
int32_t letterboxFit(int32_t screenWidth, int32_t screenHeight, int32_t stageWidth, int32_t stageHeight,
                     SRECT& viewport, SRECT* borders);

} // namespace player
