#pragma once

#include "api/natives/events/EventObject.h"

namespace api {

// A GestureEvent: an Event with its local point in pixels and, for a press and tap, the tap point.
class GestureEventObject : public EventObject {
public:
    GestureEventObject(vm::VTable* vtable, vm::VMObject* delegate);

    double localX() const { return localX_; }
    void setLocalX(double value) { localX_ = value; }
    double localY() const { return localY_; }
    void setLocalY(double value) { localY_ = value; }
    double tapLocalX() const { return tapLocalX_; }
    void setTapLocalX(double value) { tapLocalX_ = value; }
    double tapLocalY() const { return tapLocalY_; }
    void setTapLocalY(double value) { tapLocalY_ = value; }
    // The points on the stage; 0 unless the target is an InteractiveObject.
    double getStageX();
    double getStageY();
    double getTapStageX();
    double getTapStageY();
    void updateAfterEvent();

private:
    double localX_ = 0;
    double localY_ = 0;
    double tapLocalX_ = 0;
    double tapLocalY_ = 0;
};

} // namespace api
