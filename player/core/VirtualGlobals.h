#pragma once

#include <cstdint>

namespace player {

class CTGlobals;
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
    virtual DeviceEventSource* createAccelerometerSource() = 0;
    virtual DeviceEventSource* createGeolocationSource() = 0;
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
    DeviceEventSource* createAccelerometerSource() override { return new DeviceEventSource(); }
    DeviceEventSource* createGeolocationSource() override { return new DeviceEventSource(); }

    // Made on first use when enabled; null otherwise.
    DeviceEventSource* accelerometerSource();
    DeviceEventSource* geolocationSource();
    void** listRecord();

    bool offersAccelerometer = false;
    bool offersGeolocation = false;
    bool thirdFlag = false;

protected:
    CTGlobals* globals_;
    DeviceEventSource* accelerometer_ = nullptr;
    DeviceEventSource* geolocation_ = nullptr;

private:
    void** listRecord_ = nullptr;
};

} // namespace player
