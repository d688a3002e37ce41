#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>

namespace platform {

// One script rotation of a view: the turn between two interface orientations with the status
// bar's thickness before and after, the bounds the view ends with and its transforms.
class CTViewRotationContext
{
public:
    static constexpr double kStatusBarAnimationSeconds = 0.3;

    CTViewRotationContext(const cg::Rect& viewBounds, const cg::AffineTransform& viewTransform, int64_t beforeOrientation,
                          int64_t afterOrientation, double beforeBarHeight, double afterBarHeight);

    // Degrees of an interface orientation: 1 → 0, 2 → 180, 3 → 90, 4 → 270.
    static int32_t angleOf(int64_t orientation);

    int64_t beforeOrientation() const { return beforeOrientation_; }
    int64_t afterOrientation() const { return afterOrientation_; }
    int32_t rotationDelta() const { return rotationDelta_; }
    double rotationTime() const { return rotationTime_; }
    const cg::AffineTransform& oldTransform() const { return oldTransform_; }
    const cg::AffineTransform& newTransform() const { return newTransform_; }
    const cg::Rect& newBounds() const { return newBounds_; }

private:
    int64_t beforeOrientation_;
    int64_t afterOrientation_;
    int32_t rotationDelta_;
    double rotationTime_;
    cg::AffineTransform oldTransform_;
    cg::AffineTransform newTransform_;
    cg::Rect newBounds_;
};

} // namespace platform
