#include "render/soft/bitmapdata/ImageCopy.h"

#include "display/bitmap/SBitmapCore.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

namespace render {

PlayerBitmapData* copyOfImage(const BitmapDataServices& services, display::SBitmapCore& image)
{
    image.ensureDecoded();
    const int32_t width = image.width(), height = image.height();
    if (!image.hasPixels() || width <= 0 || height <= 0)
        return nullptr;
    auto* bitmap = new PlayerBitmapData(services, width, height, image.hasAlpha(), 0);
    if (!bitmap->isValid()) {
        bitmap->removeUser(nullptr);
        return nullptr;
    }
    bitmap->copyCore(image);
    return bitmap;
}

} // namespace render
