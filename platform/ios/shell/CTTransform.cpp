#include "platform/ios/shell/CTTransform.h"

#include "platform/ios/shell/CTTouchInfo.h"

#include <cmath>

namespace platform {

namespace {

constexpr double kDegreesPerRadian = 57.29577951471995;

// Of the two fingers' movements along one axis, the larger in the first finger's direction.
double dominantMovement(double first, double second)
{
    if ((first < 0 && first < second) || (first >= 0 && first > second))
        return first;
    return second;
}

} // namespace

double CTTransform::angleOfLine(const cg::Point& p, const cg::Point& q, double viewHeight)
{
    const cg::Point flippedP {p.x, viewHeight - p.y};
    const cg::Point flippedQ {q.x, viewHeight - q.y};
    const cg::Point middle {(flippedP.x + flippedQ.x) / 2, (flippedP.y + flippedQ.y) / 2};
    return std::atan2(flippedP.x - middle.x, flippedP.y - middle.y) * kDegreesPerRadian;
}

CTTransform::CTTransform(const CTTouchInfo& first, const CTTouchInfo& second, double viewHeight)
{
    const cg::Point firstNow = first.currentPoint(), secondNow = second.currentPoint();
    const cg::Point firstThen = first.initialPoint(), secondThen = second.initialPoint();
    rotation_ = float(angleOfLine(firstNow, secondNow, viewHeight) - angleOfLine(firstThen, secondThen, viewHeight));
    const float distanceNow = float(std::hypot(firstNow.x - secondNow.x, firstNow.y - secondNow.y));
    const float distanceThen = float(std::hypot(firstThen.x - secondThen.x, firstThen.y - secondThen.y));
    // Fingers that went down on one point have no scale to measure.
    scale_ = distanceThen > 0 ? distanceNow / distanceThen : 1;
    zoomDistance_ = distanceNow - distanceThen;
    translation_ = {dominantMovement(firstNow.x - firstThen.x, secondNow.x - secondThen.x),
                    dominantMovement(firstNow.y - firstThen.y, secondNow.y - secondThen.y)};
    absoluteTranslation_ = float(std::hypot(translation_.x, translation_.y));
}

} // namespace platform
