#include "net/stream/StreamVideoOutput.h"

#include "display/bitmap/SBitmapCore.h"
#include "media/video/YuvFrames.h"
#include "net/stream/PlanarFrame.h"

namespace net::stream {

bool convertFrame(const FrameRecord& frame, uint8_t* pixels, int32_t rowBytes)
{
    if (!frame.planes || !pixels)
        return false;
    PlanarFrame& planes = *frame.planes;
    const media::YuvToRgbTable* table = planes.conversionTable();
    if (!table)
        return false;
    media::PixelBufferDesc target;
    target.width = planes.width();
    target.height = planes.height();
    target.stride = rowBytes;
    target.pixels = pixels;
    if (planes.layout() == PlanarFrame::kPlanarAlpha)
        media::yuva420ToArgb(*table, target.width, target.height, planes.stride(0), planes.stride(1), planes.stride(3), planes.plane(0),
                             planes.plane(1), planes.plane(2), planes.plane(3), target);
    else
        media::yuv420ToArgb(*table, target.width, target.height, planes.stride(0), planes.stride(1), planes.plane(0), planes.plane(1),
                            planes.plane(2), target);
    return true;
}

int32_t frameColourSpaceIndex(const FrameRecord& frame)
{
    if (!frame.planes)
        return 6;
    const int32_t kind = frame.planes->colourKind();
    return (kind >= 0 && kind <= 3 ? kind : 0) + (frame.planes->fullRange() ? 16 : 0);
}

bool StreamPicture::draw(const FrameRecord& frame)
{
    const int32_t width = frame.planes ? frame.planes->width() : frame.bitmap ? frame.bitmap->width : 0;
    const int32_t height = frame.planes ? frame.planes->height() : frame.bitmap ? frame.bitmap->height : 0;
    if (width <= 0 || height <= 0)
        return false;
    if (!frame.planes)
        return drawRows(frame.bitmap->pixels, width, height, frame.bitmap->rowBytes);
    display::SBitmapCore* made = beginFrame(width, height, frame.planes->layout() == PlanarFrame::kPlanarAlpha);
    return endFrame(made && convertFrame(frame, made->pixels(), made->rowBytes()));
}

} // namespace net::stream
