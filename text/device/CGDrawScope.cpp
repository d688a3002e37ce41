#include "text/device/CGDrawScope.h"

#include "platform/host/cg/TextBitmapContext.h"
#include "text/device/DeviceBitmap.h"

#include <algorithm>

namespace text {

CGDrawScope::CGDrawScope(DeviceBitmap& bitmap, const display::SRECT* rect) : bitmap_(bitmap)
{
    if (rect) {
        rect_ = *rect;
    } else {
        rect_.xmin = std::min(0, bitmap.width());
        rect_.xmax = std::max(0, bitmap.width());
        rect_.ymin = std::min(0, bitmap.height());
        rect_.ymax = std::max(0, bitmap.height());
    }
    platform::cg::TextBitmapContext* context = bitmap.cgContext();
    if (!context)
        return;
    context->saveGState();
    const int32_t left = int32_t(bitmap.toContextX(rect_.xmin));
    const int32_t top = int32_t(bitmap.flipY(rect_.ymin));
    const int32_t bottom = int32_t(bitmap.flipY(rect_.ymax));
    context->clipToRect(left, top, rect_.xmax - rect_.xmin, bottom - top);
}

CGDrawScope::~CGDrawScope()
{
    if (platform::cg::TextBitmapContext* context = bitmap_.cgContext())
        context->restoreGState();
}

} // namespace text

