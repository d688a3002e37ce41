#include "display/VideoPicture.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/bitmap/SBitmapCore.h"

#include <cstring>

namespace display {

VideoPicture::VideoPicture(SObject& video) : video_(&video)
{
    frame_ = std::make_unique<SCharacter>(video.character ? video.character->movie : nullptr, 0, SCharacter::Bitmap);
    frame_->bitmapCore = std::make_shared<SBitmapCore>();
}

VideoPicture::~VideoPicture() = default;

uint8_t VideoPicture::displayFlags() const
{
    const SCharacter* character = video_ ? video_->character : nullptr;
    return character && character->video ? character->video->flags : 0;
}

SCharacter* VideoPicture::frameBitmap()
{
    const SBitmapCore& core = *frame_->bitmapCore;
    return shown_ && core.width() > 0 && core.height() > 0 ? frame_.get() : nullptr;
}

void VideoPicture::markChanged()
{
    frame_->bitmapCore->pixelsChanged();
    if (video_)
        video_->modified(SObject::Changed);
}

void VideoPicture::clear()
{
    if (!shown_)
        return;
    shown_ = false;
    markChanged();
}

SBitmapCore* VideoPicture::beginFrame(int32_t width, int32_t height, bool alpha)
{
    SBitmapCore& core = *frame_->bitmapCore;
    if (core.width() != width || core.height() != height || !core.hasPixels()) {
        core.releasePixels();
        if (!core.createPixels(codecs::PixelFormat::Argb32, width, height, nullptr))
            return nullptr;
    }
    core.setHasAlpha(alpha);
    core.lockBits(true);
    return core.pixels() ? &core : nullptr;
}

bool VideoPicture::endFrame(bool drawn)
{
    SBitmapCore& core = *frame_->bitmapCore;
    if (core.hasPixels())
        core.unlockBits();
    if (!drawn)
        return false;
    shown_ = true;
    markChanged();
    return true;
}

bool VideoPicture::drawRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes)
{
    if (!pixels || width <= 0 || height <= 0)
        return false;
    SBitmapCore* core = beginFrame(width, height, false);
    if (core) {
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(core->pixels() + int64_t(row) * core->rowBytes(), pixels + int64_t(row) * rowBytes, size_t(width) * 4);
    }
    return endFrame(core != nullptr);
}

} // namespace display
