#pragma once

#include "display/SCharacter.h"
#include "display/bitmap/BitmapFillSource.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"

#include <memory>

namespace render {

class PlayerBitmapData;

// A drawing's bitmap fill of script bitmap data: a user reference that keeps the pixels alive and tells
// the drawing's object when they change, and a bitmap character through which the renderers read them.
class BitmapDataFill : public display::BitmapFillSource {
 public:
    // Takes one reference of its own on the bitmap.
    BitmapDataFill(PlayerBitmapData* bitmap, display::SObject* user);
    display::SCharacter* character() override { return &character_; }
    std::unique_ptr<display::BitmapFillSource> copyFor(display::SObject* user) const override;
    PlayerBitmapData* bitmap() const { return reference_.bitmap; }

 private:
    BitmapDataRef reference_;
    display::SCharacter character_;
};

} // namespace render
