#pragma once

#include <cstdint>
#include <memory>

namespace platform {

namespace ui {
class Image;
}

// The shell's drawing helpers: images redrawn in another image orientation (launch images shown
// turned), and the angle conversion of the view rotation context.
class CTImageExtensions
{
public:
    // imageRotatedToOrientation: (0 up, 1 down, 2 left, 3 right, 4-7 their mirrored forms): a new
    // image at the screen scale, whose size in points is the receiver's, sides swapped for 2, 3,
    // 6 and 7; the receiver itself for 0, null above 7.
    static std::shared_ptr<ui::Image> imageRotatedToOrientation(const std::shared_ptr<ui::Image>& image, int64_t orientation);
    static double degreesToRadians(double degrees);
};

} // namespace platform
