#include "platform/ios/shell/CTViewRotationContext.h"

#include "platform/ios/shell/CTImageExtensions.h"

#include <cstdlib>

namespace platform {

namespace {

cg::AffineTransform rotatedThenMoved(const cg::AffineTransform& base, double degrees, double tx, double ty)
{
    // Rotating and translating a transform apply in the view's own space, before the base.
    cg::AffineTransform turn = cg::AffineTransform::rotation(CTImageExtensions::degreesToRadians(degrees));
    turn.tx = turn.a * tx + turn.c * ty;
    turn.ty = turn.b * tx + turn.d * ty;
    return cg::AffineTransform::concat(turn, base);
}

} // namespace

int32_t CTViewRotationContext::angleOf(int64_t orientation)
{
    switch (orientation) {
    case 2: return 180;
    case 3: return 90;
    case 4: return 270;
    default: return 0;
    }
}

CTViewRotationContext::CTViewRotationContext(const cg::Rect& viewBounds, const cg::AffineTransform& viewTransform, int64_t beforeOrientation,
                                             int64_t afterOrientation, double beforeBarHeight, double afterBarHeight)
    : beforeOrientation_(beforeOrientation), afterOrientation_(afterOrientation),
      rotationDelta_(angleOf(afterOrientation) - angleOf(beforeOrientation)), oldTransform_(viewTransform), newBounds_(viewBounds)
{
    const int32_t size = std::abs(rotationDelta_);
    rotationTime_ = size == 90 || size == 270 ? kStatusBarAnimationSeconds : size == 180 ? 2 * kStatusBarAnimationSeconds : 0;
    if (size == 90 || size == 270) {
        newBounds_.width = viewBounds.height + beforeBarHeight;
        newBounds_.height = viewBounds.width - afterBarHeight;
    }
    switch (rotationDelta_) {
    case 90:
    case -270: newTransform_ = rotatedThenMoved(viewTransform, 90, -0.5 * beforeBarHeight, 0.5 * afterBarHeight); break;
    case 270:
    case -90: newTransform_ = rotatedThenMoved(viewTransform, -90, 0.5 * beforeBarHeight, 0.5 * afterBarHeight); break;
    case 180: newTransform_ = rotatedThenMoved(viewTransform, 180, 0, afterBarHeight); break;
    case -180: newTransform_ = rotatedThenMoved(viewTransform, -180, 0, afterBarHeight); break;
    default: newTransform_ = viewTransform; break;
    }
}

} // namespace platform
