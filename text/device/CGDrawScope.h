#pragma once

#include "display/Geometry.h"

namespace text {

class DeviceBitmap;

// Drawing into a bitmap clipped to a rectangle: the context's state is saved and clipped while
// the scope lives. The display-list, text and software renderers open one around their drawing.
class CGDrawScope
{
public:
    // Without a rectangle, the bitmap's bounds.
    CGDrawScope(DeviceBitmap& bitmap, const display::SRECT* rect);
    ~CGDrawScope();
    CGDrawScope(const CGDrawScope&) = delete;
    CGDrawScope& operator=(const CGDrawScope&) = delete;

    const display::SRECT& rect() const { return rect_; }

private:
    DeviceBitmap& bitmap_;
    display::SRECT rect_;
};

// createCGDrawScope: the scope of a bitmap and an optional rectangle.
inline CGDrawScope createCGDrawScope(DeviceBitmap& bitmap, const display::SRECT* rect)
{
    return CGDrawScope(bitmap, rect);
}

} // namespace text
