#include "platform/ios/shell/CTGestureState.h"

#include <cmath>

namespace platform {

void CTGestureState::begin()
{
    current_ = CTTransform();
    previous_ = CTTransform();
    currentGesture_ = kNone;
    previousGesture_ = kNone;
    ended_ = false;
}

void CTGestureState::addTransform(const CTTransform& transform)
{
    previous_ = current_;
    current_ = transform;
    previousGesture_ = currentGesture_;
    if (currentGesture_ != kPan) {
        if (!(currentGesture_ & kRotate) && std::fabs(transform.rotation()) > kRotateDegrees)
            currentGesture_ |= kRotate;
        if (!(currentGesture_ & kZoom) && std::fabs(transform.zoomDistance()) > kZoomPoints)
            currentGesture_ |= kZoom;
    }
    if (currentGesture_ == kNone && transform.absoluteTranslation() > kPanPoints)
        currentGesture_ = kPan;
}

cg::Point CTGestureState::translation() const
{
    return {current_.translation().x - previous_.translation().x, current_.translation().y - previous_.translation().y};
}

uint8_t CTGestureState::stageOf(int32_t gesture) const
{
    if (ended_)
        return 4;
    return (previousGesture_ & gesture) ? 1 : 2;
}

bool CTGestureState::hasZoom(float& value, uint8_t& stage) const
{
    if (!(currentGesture_ & kZoom))
        return false;
    stage = stageOf(kZoom);
    value = ended_ ? 1 : scale();
    return ended_ || value != 1 || stage == 2;
}

bool CTGestureState::hasRotation(float& value, uint8_t& stage) const
{
    if (!(currentGesture_ & kRotate))
        return false;
    stage = stageOf(kRotate);
    value = ended_ ? 0 : rotation();
    return ended_ || value != 0 || stage == 2;
}

bool CTGestureState::hasPan(cg::Point& value, uint8_t& stage) const
{
    if (!(currentGesture_ & kPan))
        return false;
    value = translation();
    stage = stageOf(kPan);
    return ended_ || stage == 2 || value.x != 0 || value.y != 0;
}

} // namespace platform
