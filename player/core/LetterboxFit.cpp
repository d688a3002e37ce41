#include "player/core/LetterboxFit.h"

#include <cmath>
#include <initializer_list>

namespace player {

int32_t letterboxFit(int32_t screenWidth, int32_t screenHeight, int32_t stageWidth, int32_t stageHeight,
                     SRECT& viewport, SRECT* borders)
{
    float widthScale = float(screenWidth) / float(stageWidth);
    float heightScale = float(screenHeight) / float(stageHeight);
    SRECT before;
    SRECT after;
    if (widthScale >= heightScale) {
        int32_t width = int32_t(lrintf(float(stageWidth) * heightScale));
        int32_t x = (screenWidth - width) / 2;
        viewport = {x, x + width, 0, screenHeight};
        before = {0, x, 0, screenHeight};
        after = {x + width, screenWidth, 0, screenHeight};
    } else {
        int32_t height = int32_t(lrintf(widthScale * float(stageHeight)));
        int32_t y = (screenHeight - height) / 2;
        viewport = {0, screenWidth, y, y + height};
        before = {0, screenWidth, 0, y};
        after = {0, screenWidth, y + height, screenHeight};
    }
    if (!borders)
        return 0;
    int32_t count = 0;
    for (const SRECT& strip : {before, after})
        if (strip.xmax > strip.xmin && strip.ymax > strip.ymin)
            borders[count++] = strip;
    return count;
}

} // namespace player
