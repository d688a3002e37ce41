#include "render/soft/bitmapdata/BitmapDataFill.h"

#include "render/soft/bitmapdata/PlayerBitmapData.h"

namespace render {

BitmapDataFill::BitmapDataFill(PlayerBitmapData* bitmap, display::SObject* user)
    : reference_(bitmap, user, nullptr), character_(nullptr, display::SCharacter::bitmapShapeId, display::SCharacter::Bitmap)
{
    character_.flags = display::SCharacter::privateRecord;
    // The reference keeps the bitmap alive as long as the character shows it.
    character_.bitmapCore = std::shared_ptr<display::SBitmapCore>(bitmap, [](display::SBitmapCore*) {});
}

std::unique_ptr<display::BitmapFillSource> BitmapDataFill::copyFor(display::SObject* user) const
{
    return std::make_unique<BitmapDataFill>(reference_.bitmap, user);
}

} // namespace render
