#include "platform/ios/shell/CTTouchInfo.h"

#include "platform/host/core/Clock.h"
#include "platform/host/uikit/Touch.h"
#include "platform/ios/shell/CTStageView.h"

#include <cmath>

namespace platform {

namespace {
// Every info of the process gets the next number, from 0.
int32_t nextTouchInfoId = 0;
} // namespace

CTTouchInfo::CTTouchInfo(ui::Touch& touch, CTStageView& view)
    : initialPoint_(touch.locationInView(&view)), initialViewTransform_(view.transform()), view_(view), touch_(touch), id_(nextTouchInfoId++)
{
}

cg::Point CTTouchInfo::currentPoint() const
{
    return currentPointInView(view_);
}

cg::Point CTTouchInfo::currentPointInView(const CTStageView& view) const
{
    const cg::Point location = touch_.locationInView(&view);
    if (view.transform() == initialViewTransform_)
        return location;
    return cg::AffineTransform::concat(view.transform(), initialViewTransform_.inverted()).apply(location);
}

double CTTouchInfo::motionDistance() const
{
    const cg::Point now = currentPoint();
    return float(std::hypot(now.x - initialPoint_.x, now.y - initialPoint_.y));
}

TouchEventData CTTouchInfo::currentTouchEventData() const
{
    TouchEventData data;
    data.id = id_;
    const cg::Point point = view_.moviePointForTouch(*this);
    data.x = float(point.x);
    data.y = float(point.y);
    data.contactX = data.contactY = data.pressure = 1;
    data.primaryPoint = isMouse_;
    data.timestamp = uint64_t(host::Clock::current().wallNanoseconds() / 1000000);
    switch (touch_.phase) {
    case ui::Touch::began: data.stage = 3; break;
    case ui::Touch::moved: data.stage = 1; break;
    case ui::Touch::ended:
    case ui::Touch::cancelled: data.stage = 4; break;
    default: break;
    }
    return data;
}

} // namespace platform
