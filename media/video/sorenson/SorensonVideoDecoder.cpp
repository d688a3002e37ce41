#include "media/video/sorenson/SorensonVideoDecoder.h"

#include "codecs/BitmapSink.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonTransform.h"

namespace media {

std::mutex& sorensonCodecLock()
{
    static std::mutex lock;
    return lock;
}

int32_t deblockingModeOfField(int32_t field)
{
    return field == 1 ? sorenson::kFilterNever : field == 0 ? sorenson::kFilterByHeader : sorenson::kFilterAlways;
}

SorensonVideoDecoder::SorensonVideoDecoder(VideoPlayerHost* player) : VideoDecoder(player)
{
    markGpuPathFailed();
    heap_ = gc::GCHeap::instance();
    if (heap_)
        heap_->addMemoryStatusListener(this);
    createInstance(320, 240);
}

SorensonVideoDecoder::~SorensonVideoDecoder()
{
    destroyInstance();
    if (heap_)
        heap_->removeMemoryStatusListener(this);
}

void SorensonVideoDecoder::createInstance(int32_t width, int32_t height)
{
    {
        std::lock_guard<std::mutex> guard(sorensonCodecLock());
        if (!holdsTables_)
            holdsTables_ = sorenson::DequantTable::acquire();
        instance_ = sorenson::openSorensonDecoder(width, height);
    }
    ++instancesCreated_;
    setColourSpace(0, false);
}

void SorensonVideoDecoder::destroyInstance()
{
    std::lock_guard<std::mutex> guard(sorensonCodecLock());
    sorenson::closeSorensonDecoder(instance_);
    instance_ = nullptr;
    if (holdsTables_)
        sorenson::DequantTable::release();
    holdsTables_ = false;
}

void SorensonVideoDecoder::heapStatusChanged(gc::HeapStatus, gc::HeapStatus newStatus)
{
    if (newStatus == gc::HeapStatus::abort)
        destroyInstance();
}

int32_t SorensonVideoDecoder::codecIdAt(int32_t index) const
{
    return index == 0 ? 2 : -1;
}

bool SorensonVideoDecoder::codecInfo(std::string& text) const
{
    text = "Software,Sorenson,Sorenson,,";
    return true;
}

int32_t SorensonVideoDecoder::decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags)
{
    if (!payload || length < 1 || payload[0] <= 15)
        return 0;
    return decodePicture(video, payload + 1, length - 1, false, flags & 1);
}

int32_t SorensonVideoDecoder::decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length)
{
    return decodePicture(video, data, length, true, false);
}

bool SorensonVideoDecoder::isKeyFrame(VideoOutput*, const uint8_t* data, int32_t length)
{
    if (!instance_)
        return true;
    int32_t type = -1;
    return sorenson::probeSorensonFrame(instance_, data, length, &type, nullptr, nullptr) == 0 && type == 0;
}

int32_t SorensonVideoDecoder::decodePicture(VideoOutput* video, const uint8_t* data, int32_t length, bool hint, bool noUpload)
{
    if (!instance_)
        return 0;
    if (video) {
        const int32_t field = video->deblockingField();
        if (field >= 0 && sorenson::setSorensonOption(instance_, {sorenson::kPostFilterOption, deblockingModeOfField(field)}))
            return 0;
    } else {
        noUpload = true;
    }
    for (;;) {
        int32_t type = 0, width = 0, height = 0;
        if (sorenson::probeSorensonFrame(instance_, data, length, &type, &width, &height))
            return 0;
        if (video)
            prepareOutput(video, width, height, gpuHint(hint, width, height), false, 5);
        codecs::BitmapSink* bitmap = video ? video->videoBitmap() : nullptr;
        int32_t result;
        if (noUpload || !bitmap || bitmap->pixelFormat() == codecs::PixelFormat::Surface || !bitmap->hasPixels()) {
            result = sorenson::decodeSorensonFrame(instance_, data, length, nullptr);
        } else {
            bitmap->lockBits(true);
            PixelBufferDesc target;
            target.format = PixelBufferDesc::kArgb32;
            target.width = bitmap->width();
            target.height = bitmap->height();
            target.stride = bitmap->rowBytes();
            target.pixels = bitmap->pixels();
            result = sorenson::decodeSorensonFrame(instance_, data, length, target.pixels ? &target : nullptr);
            if (result == 0)
                video->markBitmapChanged();
            bitmap->unlockBits();
        }
        if (result == sorenson::kDecodeSizeChanged) {
            destroyInstance();
            if (width > kMaxFrameSide || height > kMaxFrameSide)
                return 0;
            createInstance(width, height);
            if (!instance_)
                return 0;
            if (video) {
                const int32_t field = video->deblockingField();
                if (field >= 0)
                    sorenson::setSorensonOption(instance_, {sorenson::kPostFilterOption, deblockingModeOfField(field)});
            }
            continue;
        }
        if (result != 0)
            return 0;
        if (!noUpload)
            uploadPicture(video);
        countFrame();
        return 1;
    }
}

} // namespace media
