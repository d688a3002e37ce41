#include "net/stream/StreamVideoOutput.h"

#include "display/bitmap/SBitmapCore.h"
#include "media/video/YuvFrames.h"
#include "net/stream/PlanarFrame.h"

namespace net::stream {

bool StreamPicture::draw(const FrameRecord& frame)
{
    const int32_t width = frame.planes ? frame.planes->width() : frame.bitmap ? frame.bitmap->width : 0;
    const int32_t height = frame.planes ? frame.planes->height() : frame.bitmap ? frame.bitmap->height : 0;
    if (width <= 0 || height <= 0)
        return false;
    if (!frame.planes)
        return drawRows(frame.bitmap->pixels, width, height, frame.bitmap->rowBytes);
    const bool alpha = frame.planes->layout() == PlanarFrame::kPlanarAlpha;
    display::SBitmapCore* made = beginFrame(width, height, alpha);
    if (!made)
        return endFrame(false);
    PlanarFrame& planes = *frame.planes;
    const media::YuvToRgbTable* table = planes.conversionTable();
    if (!table)
        return endFrame(false);
    media::PixelBufferDesc target;
    target.width = width;
    target.height = height;
    target.stride = made->rowBytes();
    target.pixels = made->pixels();
    if (alpha)
        media::yuva420ToArgb(*table, width, height, planes.stride(0), planes.stride(1), planes.stride(3), planes.plane(0), planes.plane(1),
                             planes.plane(2), planes.plane(3), target);
    else
        media::yuv420ToArgb(*table, width, height, planes.stride(0), planes.stride(1), planes.plane(0), planes.plane(1), planes.plane(2),
                            target);
    return endFrame(true);
}

} // namespace net::stream
