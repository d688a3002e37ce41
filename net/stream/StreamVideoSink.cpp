#include "net/stream/StreamVideoSink.h"

#include "net/stream/PlanarFrame.h"

#include <new>

namespace net::stream {

namespace {

void freeBitmap(FrameBitmap* bitmap)
{
    if (!bitmap)
        return;
    delete[] bitmap->pixels;
    delete bitmap;
}

} // namespace

StreamVideoSink::~StreamVideoSink()
{
    for (FrameBitmap* bitmap : bitmapPool_)
        freeBitmap(bitmap);
}

PlanarFrame* StreamVideoSink::takePlanarFrame()
{
    std::lock_guard hold(lock_);
    PlanarFrame* frame = nullptr;
    if (!planarPool_.empty()) {
        frame = planarPool_.back().release();
        planarPool_.pop_back();
    } else {
        frame = new (std::nothrow) PlanarFrame;
    }
    if (frame)
        ++outstanding_;
    return frame;
}

FrameBitmap* StreamVideoSink::takeBitmap(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::lock_guard hold(lock_);
    FrameBitmap* bitmap = nullptr;
    while (!bitmapPool_.empty() && !bitmap) {
        bitmap = bitmapPool_.back();
        bitmapPool_.pop_back();
        if (bitmap->width != width || bitmap->height != height) {
            freeBitmap(bitmap);
            bitmap = nullptr;
        }
    }
    if (!bitmap) {
        bitmap = new (std::nothrow) FrameBitmap;
        if (!bitmap)
            return nullptr;
        bitmap->width = width;
        bitmap->height = height;
        bitmap->rowBytes = width * 4;
        bitmap->pixels = new (std::nothrow) uint8_t[size_t(bitmap->rowBytes) * height];
        if (!bitmap->pixels) {
            delete bitmap;
            return nullptr;
        }
    }
    ++outstanding_;
    return bitmap;
}

void StreamVideoSink::releaseFrameImages(FrameRecord& frame)
{
    std::lock_guard hold(lock_);
    if (frame.planes) {
        // A view into a decoder's picture must not outlive the decoder: only storage is kept.
        if (!frame.planes->ownsStorage())
            frame.planes->clear();
        planarPool_.emplace_back(frame.planes);
        --outstanding_;
    }
    if (frame.bitmap) {
        bitmapPool_.push_back(frame.bitmap);
        --outstanding_;
    }
    frame = FrameRecord();
}

MediaComponent* StreamVideoSink::createHardwareDecoder(int32_t, int32_t)
{
    return nullptr;
}

int32_t StreamVideoSink::outstanding() const
{
    std::lock_guard hold(lock_);
    return outstanding_;
}

} // namespace net::stream
