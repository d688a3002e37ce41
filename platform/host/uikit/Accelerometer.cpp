#include "platform/host/uikit/Accelerometer.h"

namespace platform::ui {

Accelerometer& Accelerometer::shared()
{
    static Accelerometer accelerometer;
    return accelerometer;
}

void Accelerometer::deliver(const Acceleration& acceleration)
{
    if (delegate_)
        delegate_->accelerometerDidAccelerate(*this, acceleration);
}

void Accelerometer::reset()
{
    delegate_ = nullptr;
    updateInterval_ = 0;
}

} // namespace platform::ui
