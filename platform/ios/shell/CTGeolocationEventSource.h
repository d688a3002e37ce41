#pragma once

#include "platform/host/location/LocationManager.h"
#include "player/core/SensorEventSource.h"

#include <cstdint>
#include <memory>

namespace platform {

class CTGeolocationEventSource;

// The location manager's delegate of a source, made on its first start: it asks for permission
// when nothing is determined yet and hands every answer of the device to its source.
class CTGeolocationDelegateObject final : public cl::LocationManagerDelegate
{
public:
    // initWithThis:
    explicit CTGeolocationDelegateObject(CTGeolocationEventSource* source);
    ~CTGeolocationDelegateObject() override;
    CTGeolocationDelegateObject(const CTGeolocationDelegateObject&) = delete;
    CTGeolocationDelegateObject& operator=(const CTGeolocationDelegateObject&) = delete;

    void startUpdating();
    void stopUpdating();
    // Null also takes the delegate off the location manager.
    void setThis(CTGeolocationEventSource* source);

    void didUpdateToLocation(cl::LocationManager& manager, const cl::Location& location, const cl::Location* previous) override;
    void didUpdateHeading(cl::LocationManager& manager, const cl::Heading& heading) override;
    void didFailWithError(cl::LocationManager& manager, int32_t code) override;
    void didChangeAuthorizationStatus(cl::LocationManager& manager, int32_t status) override;

    cl::LocationManager* locationManager() const { return locationManager_.get(); }

private:
    CTGeolocationEventSource* this_;
    std::unique_ptr<cl::LocationManager> locationManager_;
    int32_t currentAuthStatus_ = cl::kAuthorizationStatusNotDetermined;
};

// The device's location as script reads it: fixes and headings kept for the sensor objects that
// poll them, and every change of location access told to them as a status event. Fixes and
// headings are never logged.
class CTGeolocationEventSource final : public player::GeolocationEventSource
{
public:
    explicit CTGeolocationEventSource(player::CTGlobals* globals);
    ~CTGeolocationEventSource() override;

    void startUpdating() override;
    bool isMutedByPlatform() override;
    void stopUpdating() override;

    // The delegate's reports, each inside the player entry protocol.
    void locationUpdated(const cl::Location& location);
    void headingUpdated(const cl::Heading& heading);
    void failed(int32_t code);
    void authorizationChanged(int32_t status, int32_t previous);
    // Tells every registered object when forced or when the muted state changes.
    void setMuted(bool muted, bool forced);

    CTGeolocationDelegateObject* delegate() const { return delegate_.get(); }

private:
    // The body under the player entry protocol, when an object is registered.
    template <typename Body>
    void enter(Body body);

    std::unique_ptr<CTGeolocationDelegateObject> delegate_;
    bool muted_ = true;
    bool authorizationQuery_ = false;
};

} // namespace platform
