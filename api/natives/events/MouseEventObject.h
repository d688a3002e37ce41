#pragma once

#include "api/natives/events/EventObject.h"

namespace api {

// A MouseEvent: an Event with its local point and movement in pixels.
class MouseEventObject : public EventObject {
public:
    MouseEventObject(vm::VTable* vtable, vm::VMObject* delegate);

    double localX() const { return localX_; }
    void setLocalX(double value) { localX_ = value; }
    double localY() const { return localY_; }
    void setLocalY(double value) { localY_ = value; }
    double movementX() const { return movementX_; }
    void setMovementX(double value) { movementX_ = value; }
    double movementY() const { return movementY_; }
    void setMovementY(double value) { movementY_ = value; }
    // The local point on the stage; 0 unless the target is an InteractiveObject.
    double getStageX();
    double getStageY();
    void updateAfterEvent();

private:
    double localX_ = 0;
    double localY_ = 0;
    double movementX_ = 0;
    double movementY_ = 0;
};

} // namespace api
