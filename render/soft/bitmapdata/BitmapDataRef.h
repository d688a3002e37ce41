#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {
class SCharacter;
class SObject;
}

namespace render {

class PlayerBitmapData;

// A display object's reference to the bitmap data it shows, with the pixels changed since its last draw.
class BitmapDataRef {
 public:
    enum PixelSnapping : int32_t { SnapNever = 0, SnapAlways = 1, SnapAuto = 2 };

    BitmapDataRef(PlayerBitmapData* bitmap, display::SObject* user, display::SCharacter* character);
    ~BitmapDataRef();
    BitmapDataRef(const BitmapDataRef&) = delete;
    BitmapDataRef& operator=(const BitmapDataRef&) = delete;

    void setUser(display::SObject* user);
    // Grows the dirty rectangle by the changed pixels widened by one on every side.
    void addDirty(const display::SRECT& changed);

    PlayerBitmapData* bitmap;
    display::SObject* user;
    display::SRECT dirty;
    int32_t pixelSnapping = SnapAuto;
    int32_t smoothing = 0;
    display::SCharacter* character;
};

} // namespace render
