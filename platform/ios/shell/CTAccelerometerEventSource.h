#pragma once

#include "platform/host/uikit/Accelerometer.h"
#include "player/core/SensorEventSource.h"

#include <cstdint>
#include <memory>

namespace platform {

class CTAccelerometerEventSource;

// The shared accelerometer's delegate while a source listens; it also follows the view's
// rotations for its source.
class CTAccelerometerDelegateObject final : public ui::AccelerometerDelegate
{
public:
    // initWithThis:
    explicit CTAccelerometerDelegateObject(CTAccelerometerEventSource* source);
    ~CTAccelerometerDelegateObject() override;
    CTAccelerometerDelegateObject(const CTAccelerometerDelegateObject&) = delete;
    CTAccelerometerDelegateObject& operator=(const CTAccelerometerDelegateObject&) = delete;

    void updateIntervalMilliseconds(uint32_t milliseconds);
    // Null also lets go of the accelerometer and the rotation notices.
    void setThis(CTAccelerometerEventSource* source);
    void accelerometerDidAccelerate(ui::Accelerometer& accelerometer, const ui::Acceleration& acceleration) override;
    void viewDidRotate();

private:
    CTAccelerometerEventSource* this_;
    uint64_t rotationObserver_ = 0;
};

// The accelerometer as script reads it: readings turned to the stage's orientation, kept for the
// sensor objects that poll it.
class CTAccelerometerEventSource final : public player::AccelerometerEventSource
{
public:
    static constexpr const char* kViewDidRotateNotification = "CTViewDidRotateNotification";
    enum OrientationKind : uint32_t { kOther = 0, kDefault = 1, kUpsideDown = 2, kRotatedRight = 3, kRotatedLeft = 4 };

    explicit CTAccelerometerEventSource(player::CTGlobals* globals);
    ~CTAccelerometerEventSource() override;

    bool isMutedByConfiguration() override;
    void copyEventInfo(const player::SensorEventInfo& reading) override;
    void startUpdating() override;
    void applyInterval() override;
    void stopUpdating() override;

    // A device reading: stored in the stage's axes inside the entry protocol.
    void accelerate(const ui::Acceleration& acceleration);
    void updateOrientationKind();
    uint32_t orientationKind() const { return orientationKind_; }
    bool started() const { return delegate_ != nullptr; }

private:
    uint32_t orientationKind_ = kDefault;
    std::unique_ptr<CTAccelerometerDelegateObject> delegate_;
};

} // namespace platform
