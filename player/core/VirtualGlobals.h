#pragma once

#include <cstdint>

namespace player {

class CTGlobals;
class SensorEventSource;
struct ConfigLine;

// A platform's source of device events (motion, location) handed out by its globals object.
class DeviceEventSource
{
public:
    virtual ~DeviceEventSource() = default;
};

// The platform's process globals: its lines of "oem.cfg", which device sources it offers, and
// the screen density.
class VirtualGlobals
{
public:
    virtual ~VirtualGlobals() = default;

    virtual void handleOemConfigLine(const ConfigLine& line) = 0;
    virtual bool accelerometerEnabled() const = 0;
    virtual bool geolocationEnabled() const = 0;
    virtual bool thirdDeviceFlag() const = 0;
    virtual void releaseSource(DeviceEventSource* source) = 0;
    virtual int32_t screenDpi() const = 0;
    virtual void setScreenDpi(int32_t dpi) = 0;
    virtual SensorEventSource* createAccelerometerSource() = 0;
    virtual SensorEventSource* createGeolocationSource() = 0;
    // The process's one source of each kind, made on first use when offered; null otherwise.
    virtual SensorEventSource* accelerometerSource() = 0;
    virtual SensorEventSource* geolocationSource() = 0;
};

// Used when the platform gives none: ignores the platform's configuration lines, offers no
// device sources unless told, and keeps the screen density in the process globals. Platforms
// derive from it for the answers they change.
class DefaultVirtualGlobals : public VirtualGlobals
{
public:
    static constexpr int32_t kListRecordSlots = 128;

    explicit DefaultVirtualGlobals(CTGlobals* globals) : globals_(globals) {}
    ~DefaultVirtualGlobals() override;

    void handleOemConfigLine(const ConfigLine&) override {}
    bool accelerometerEnabled() const override { return offersAccelerometer; }
    bool geolocationEnabled() const override { return offersGeolocation; }
    bool thirdDeviceFlag() const override { return thirdFlag; }
    void releaseSource(DeviceEventSource* source) override;
    int32_t screenDpi() const override;
    void setScreenDpi(int32_t dpi) override;
    // Sources that never report a reading.
    SensorEventSource* createAccelerometerSource() override;
    SensorEventSource* createGeolocationSource() override;
    SensorEventSource* accelerometerSource() override;
    SensorEventSource* geolocationSource() override;
    void** listRecord();

    bool offersAccelerometer = false;
    bool offersGeolocation = false;
    bool thirdFlag = false;

protected:
    CTGlobals* globals_;
    SensorEventSource* accelerometer_ = nullptr;
    SensorEventSource* geolocation_ = nullptr;

private:
    void** listRecord_ = nullptr;
};

} // namespace player
