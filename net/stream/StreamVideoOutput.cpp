#include "net/stream/StreamVideoOutput.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/SBitmapCore.h"
#include "media/video/YuvFrames.h"
#include "net/stream/PlanarFrame.h"

#include <cstring>

namespace net::stream {

StreamPicture::StreamPicture(display::SObject& video) : video_(&video)
{
    frame_ = std::make_unique<display::SCharacter>(video.character ? video.character->movie : nullptr, 0, display::SCharacter::Bitmap);
    frame_->bitmapCore = std::make_shared<display::SBitmapCore>();
}

StreamPicture::~StreamPicture() = default;

uint8_t StreamPicture::displayFlags() const
{
    const display::SCharacter* character = video_ ? video_->character : nullptr;
    return character && character->video ? character->video->flags : 0;
}

display::SCharacter* StreamPicture::frameBitmap()
{
    const display::SBitmapCore& core = *frame_->bitmapCore;
    return shown_ && core.width() > 0 && core.height() > 0 ? frame_.get() : nullptr;
}

void StreamPicture::markChanged()
{
    frame_->bitmapCore->pixelsChanged();
    if (video_)
        video_->modified(display::SObject::Changed);
}

void StreamPicture::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    markChanged();
}

bool StreamPicture::draw(const FrameRecord& frame)
{
    const int32_t width = frame.planes ? frame.planes->width() : frame.bitmap ? frame.bitmap->width : 0;
    const int32_t height = frame.planes ? frame.planes->height() : frame.bitmap ? frame.bitmap->height : 0;
    if (width <= 0 || height <= 0)
        return false;
    display::SBitmapCore& core = *frame_->bitmapCore;
    const bool alpha = frame.planes && frame.planes->layout() == PlanarFrame::kPlanarAlpha;
    if (core.width() != width || core.height() != height || !core.hasPixels()) {
        core.releasePixels();
        if (!core.createPixels(codecs::PixelFormat::Argb32, width, height, nullptr))
            return false;
    }
    core.setHasAlpha(alpha);
    core.lockBits(true);
    uint8_t* pixels = core.pixels();
    bool drawn = pixels != nullptr;
    if (drawn && frame.planes) {
        PlanarFrame& planes = *frame.planes;
        const media::YuvToRgbTable* table = planes.conversionTable();
        media::PixelBufferDesc target;
        target.width = width;
        target.height = height;
        target.stride = core.rowBytes();
        target.pixels = pixels;
        if (!table)
            drawn = false;
        else if (alpha)
            media::yuva420ToArgb(*table, width, height, planes.stride(0), planes.stride(1), planes.stride(3), planes.plane(0),
                                 planes.plane(1), planes.plane(2), planes.plane(3), target);
        else
            media::yuv420ToArgb(*table, width, height, planes.stride(0), planes.stride(1), planes.plane(0), planes.plane(1),
                                planes.plane(2), target);
    } else if (drawn) {
        const FrameBitmap& bitmap = *frame.bitmap;
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(pixels + int64_t(row) * core.rowBytes(), bitmap.pixels + int64_t(row) * bitmap.rowBytes, size_t(width) * 4);
    }
    core.unlockBits();
    if (!drawn)
        return false;
    shown_ = true;
    markChanged();
    return true;
}

} // namespace net::stream
