#pragma once

#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

namespace render {

// Holds a bitmap's surface lock for a scope. Without CPU pixels, or when the lock fails, nothing is held
// and the operation that asked does nothing.
class PixelLock {
 public:
    explicit PixelLock(const PlayerBitmapData& bitmap) : surface_(bitmap.surface())
    {
        if (surface_ && (!surface_->isValid() || !surface_->lockPixels()))
            surface_ = nullptr;
    }
    ~PixelLock()
    {
        if (surface_)
            surface_->unlockPixels();
    }
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

    bool held() const { return surface_ != nullptr; }

 private:
    BitmapSurface* surface_;
};

} // namespace render
