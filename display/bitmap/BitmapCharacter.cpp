#include "display/bitmap/BitmapCharacter.h"

#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"

#include <memory>

namespace display {

void attachBitmapCore(SCharacter& bitmap, BitmapServices& services)
{
    auto core = std::make_shared<SBitmapCore>(bitmap);
    core->decodeNow(services, true);
    SRECT bounds;
    bounds.xmin = bounds.ymin = 0;
    bounds.xmax = core->width() * 20;
    bounds.ymax = core->height() * 20;
    bitmap.bounds = bitmap.edgeBounds = bounds;
    bitmap.bitmapCore = std::move(core);
}

} // namespace display
