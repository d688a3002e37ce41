#pragma once

#include "platform/host/cg/AffineTransform.h"
#include "platform/ios/shell/StageInput.h"

#include <cstdint>

namespace platform {

namespace ui {
class Touch;
}
class CTStageView;

// One finger the stage view tracks, from its touch-down to its end.
class CTTouchInfo
{
public:
    CTTouchInfo(ui::Touch& touch, CTStageView& view);

    ui::Touch& touch() const { return touch_; }
    int32_t id() const { return id_; }
    const cg::Point& initialPoint() const { return initialPoint_; }
    cg::Point currentPoint() const;
    // The touch's location; after the view turned, mapped back into the frame the gesture began in.
    cg::Point currentPointInView(const CTStageView& view) const;
    double motionDistance() const;

    bool isMouse() const { return isMouse_; }
    void setMouse(bool mouse) { isMouse_ = mouse; }
    bool isTransformGestureInput() const { return isTransformGestureInput_; }
    void setTransformGestureInput(bool input) { isTransformGestureInput_ = input; }

    // The finger as the player's touch record, staged by the touch's phase.
    TouchEventData currentTouchEventData() const;

private:
    cg::Point initialPoint_;
    cg::AffineTransform initialViewTransform_;
    CTStageView& view_;
    ui::Touch& touch_;
    int32_t id_;
    bool isTransformGestureInput_ = false;
    bool isMouse_ = false;
};

} // namespace platform
