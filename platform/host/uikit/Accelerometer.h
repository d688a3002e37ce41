#pragma once

namespace platform::ui {

class Accelerometer;

// UIAcceleration: device axes in g, the timestamp in seconds of the host's media time.
struct Acceleration
{
    double timestamp = 0;
    double x = 0;
    double y = 0;
    double z = 0;
};

class AccelerometerDelegate
{
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(Accelerometer& accelerometer, const Acceleration& acceleration) = 0;
};

// UIAccelerometer: one shared device whose readings come from the input script or a test; each is
// handed to the delegate on the main thread.
class Accelerometer
{
public:
    static Accelerometer& shared();

    AccelerometerDelegate* delegate() const { return delegate_; }
    void setDelegate(AccelerometerDelegate* delegate) { delegate_ = delegate; }
    // Seconds between readings.
    double updateInterval() const { return updateInterval_; }
    void setUpdateInterval(double seconds) { updateInterval_ = seconds; }

    // A reading from the host: to the delegate when there is one.
    void deliver(const Acceleration& acceleration);
    // Back to launch state (tests).
    void reset();

private:
    AccelerometerDelegate* delegate_ = nullptr;
    double updateInterval_ = 0;
};

} // namespace platform::ui
