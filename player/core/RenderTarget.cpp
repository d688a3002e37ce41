#include "player/core/RenderTarget.h"

namespace player {

RenderTarget::~RenderTarget()
{
    lock_.destroyMutex();
}

bool RenderTarget::sizeChanged(Size size)
{
    if (forceRedraw_)
        return true;
    Size state = targetState();
    return size.width != state.width || size.height != state.height;
}

int32_t RenderTarget::computeViewport(SRECT& content, SRECT& viewport, SRECT* borders, Size* screen)
{
    Size state = targetState();
    if (!view_ || !view_->isFullScreen()) {
        content = viewport = SRECT{0, state.width, 0, state.height};
        if (screen)
            *screen = state;
        return 0;
    }
    Size pixels = view_->screenPixels();
    if (screen)
        *screen = pixels;
    SRECT stage = view_->stageRect();
    int32_t stageWidth = stage.xmax - stage.xmin;
    int32_t stageHeight = stage.ymax - stage.ymin;
    // A stage without area has no aspect ratio to keep.
    if (stage.xmin == kEmptyEdge || stageWidth <= 0 || stageHeight <= 0) {
        content = viewport = SRECT{0, pixels.width, 0, pixels.height};
        return 0;
    }
    content = SRECT{0, stageWidth, 0, stageHeight};
    return letterboxFit(pixels.width, pixels.height, stageWidth, stageHeight, viewport, borders);
}

bool RenderTarget::formatCode(int32_t pixelFormat, int32_t& code)
{
    static constexpr int32_t codes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    if (pixelFormat < 0 || pixelFormat > 8)
        return false;
    code = codes[pixelFormat];
    return true;
}

int32_t RenderTarget::videoFormatCode(int32_t format, bool flag)
{
    if (format < 0 || format > 3)
        return 5;
    return format + (flag ? 16 : 0);
}

} // namespace player
