#include "platform/ios/shell/CTImageExtensions.h"

#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/Image.h"
#include "platform/ios/shell/CTUtilities.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

constexpr double kPi = 3.141592653589793;

cg::AffineTransform translation(double tx, double ty)
{
    return {1, 0, 0, 1, tx, ty};
}

// The orientation's transform as CGAffineTransformTranslate/Rotate/Scale build it from the
// identity: each later step applies to a point before the earlier ones.
cg::AffineTransform orientationTransform(int64_t orientation, double width, double height)
{
    using T = cg::AffineTransform;
    switch (orientation) {
    case 1: return T::concat(T::rotation(kPi), translation(width, height));
    case 2: return T::concat(T::rotation(-kPi / 2), translation(0, width));
    case 3: return T::concat(T::rotation(kPi / 2), translation(height, 0));
    case 4: return T::concat(T::scale(-1, 1), translation(width, 0));
    case 5: return T::concat(T::scale(1, -1), translation(0, height));
    case 6: return T::concat(T::rotation(-kPi / 2), T::concat(T::scale(-1, 1), translation(height, width)));
    case 7: return T::concat(T::rotation(kPi / 2), T::scale(-1, 1));
    default: return {};
    }
}

} // namespace

std::shared_ptr<ui::Image> CTImageExtensions::imageRotatedToOrientation(const std::shared_ptr<ui::Image>& image, int64_t orientation)
{
    if (orientation == 0 || !image)
        return image;
    if (orientation < 0 || orientation > 7)
        return nullptr;
    const double width = image->width() / image->scale();
    const double height = image->height() / image->scale();
    const bool sideways = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    // The image context's own transformation, applied after the orientation's: a flipped
    // context of the upright user space.
    const cg::AffineTransform context = sideways ? cg::AffineTransform::concat(translation(-height, 0), cg::AffineTransform::scale(-1, 1))
                                                 : cg::AffineTransform::concat(translation(0, -height), cg::AffineTransform::scale(1, -1));
    const cg::AffineTransform toContext = cg::AffineTransform::concat(orientationTransform(orientation, width, height), context);
    const cg::AffineTransform fromContext = toContext.inverted();

    const double scale = CTUtilities::scale();
    const int32_t outWidth = int32_t(std::lround((sideways ? height : width) * scale));
    const int32_t outHeight = int32_t(std::lround((sideways ? width : height) * scale));
    if (outWidth <= 0 || outHeight <= 0)
        return nullptr;
    std::vector<uint8_t> rgba(size_t(outWidth) * size_t(outHeight) * 4, 0);
    const std::vector<uint8_t>& source = image->rgba();
    for (int32_t y = 0; y < outHeight; ++y) {
        for (int32_t x = 0; x < outWidth; ++x) {
            // The image is drawn into (0, 0, W, H) bottom row first, as a bitmap is drawn into a
            // flipped context: its point (u, v) from the top lies at (u, H - v).
            const cg::Point drawn = fromContext.apply(cg::Point {(x + 0.5) / scale, (y + 0.5) / scale});
            const double sourceX = std::floor(drawn.x * image->scale());
            const double sourceY = std::floor((height - drawn.y) * image->scale());
            if (sourceX < 0 || sourceY < 0 || sourceX >= image->width() || sourceY >= image->height())
                continue;
            const size_t from = (size_t(sourceY) * size_t(image->width()) + size_t(sourceX)) * 4;
            std::copy_n(source.begin() + std::ptrdiff_t(from), 4, rgba.begin() + std::ptrdiff_t((size_t(y) * size_t(outWidth) + size_t(x)) * 4));
        }
    }
    return ui::Image::fromRgba(outWidth, outHeight, std::move(rgba), scale);
}

double CTImageExtensions::degreesToRadians(double degrees)
{
    return degrees * kPi / 180;
}

} // namespace platform
