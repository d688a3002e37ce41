#pragma once

#include "platform/host/cg/AffineTransform.h"

namespace platform {

class CTTouchInfo;

// One sample of a two-finger gesture against where both fingers went down. The values are taken
// when the sample is made: the fingers may be gone by the time the gesture state reads them.
class CTTransform
{
public:
    // The identity sample: rotation 0, scale 1, no translation.
    CTTransform() = default;
    // viewHeight: rotation angles are measured with y pointing up.
    CTTransform(const CTTouchInfo& first, const CTTouchInfo& second, double viewHeight);

    // Degrees.
    float rotation() const { return rotation_; }
    float scale() const { return scale_; }
    const cg::Point& translation() const { return translation_; }
    float zoomDistance() const { return zoomDistance_; }
    float absoluteTranslation() const { return absoluteTranslation_; }

    // The angle from the vertical of the line through two points (y flipped against the height).
    static double angleOfLine(const cg::Point& p, const cg::Point& q, double viewHeight);

private:
    float rotation_ = 0;
    float scale_ = 1;
    cg::Point translation_;
    float zoomDistance_ = 0;
    float absoluteTranslation_ = 0;
};

} // namespace platform
