#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::cl {

enum AuthorizationStatus : int32_t {
    kAuthorizationStatusNotDetermined = 0,
    kAuthorizationStatusRestricted = 1,
    kAuthorizationStatusDenied = 2,
    kAuthorizationStatusAuthorizedAlways = 3,
    kAuthorizationStatusAuthorizedWhenInUse = 4,
};

// kCLErrorDenied: the user refused location access.
constexpr int32_t kErrorDenied = 1;

// CLLocation: degrees, metres, metres a second; the timestamp in seconds of the 2001 epoch.
struct Location
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 0;
    double verticalAccuracy = 0;
    double speed = 0;
    double timestamp = 0;
};

// CLHeading: the true heading in degrees.
struct Heading
{
    double trueHeading = 0;
    double timestamp = 0;
};

class LocationManager;

// A delegate's call may end any manager, its own included. The previous fix it is given lives
// only for the call.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateToLocation(LocationManager& manager, const Location& location, const Location* previous) = 0;
    virtual void didUpdateHeading(LocationManager& manager, const Heading& heading) = 0;
    virtual void didFailWithError(LocationManager& manager, int32_t code) = 0;
    virtual void didChangeAuthorizationStatus(LocationManager& manager, int32_t status) = 0;
};

// CLLocationManager. The device's answers come from the host: headless from the input script's
// location lines, windowed from a fixed fix (--location) or with the services off. Every call
// to a delegate happens on the main thread.
class LocationManager
{
public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    static bool locationServicesEnabled();
    static int32_t authorizationStatus();
    static bool headingAvailable();
    // Capabilities by the system version: the status query from iOS 4.2, the requests from 8.
    static bool respondsToAuthorizationStatus();
    static bool respondsToAuthorizationRequests();

    LocationManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    void startUpdatingLocation();
    void stopUpdatingLocation() { updatingLocation_ = false; }
    void startUpdatingHeading() { updatingHeading_ = true; }
    void stopUpdatingHeading() { updatingHeading_ = false; }
    void requestAlwaysAuthorization() { ++authorizationRequests_; }
    void requestWhenInUseAuthorization() { ++authorizationRequests_; }

    bool updatingLocation() const { return updatingLocation_; }
    bool updatingHeading() const { return updatingHeading_; }
    int32_t authorizationRequests() const { return authorizationRequests_; }

    // The host's side. A fix reaches the managers updating locations, a heading those updating
    // headings, an error those updating locations; an authorisation answer is stored and reaches
    // every manager with a delegate.
    static void deliverLocation(const Location& location);
    static void deliverHeading(const Heading& heading);
    static void deliverError(int32_t code);
    static void answerAuthorization(int32_t status);
    static void setServicesEnabled(bool enabled);
    // Windowed: the device sits at this fix, authorised; each start of location updates reports it.
    static void setFixedLocation(double latitude, double longitude);
    // Back to launch state: services on, nothing determined, no fixed fix (tests).
    static void reset();

private:
    static std::vector<LocationManager*>& managers();
    // Visits the managers live when it starts that are still live at their turn: a delegate's call
    // may end a later one, whose address may even hold a new manager by then.
    template <typename Visit>
    static void forEachLive(Visit visit);
    // Keeps the fix before the delegate hears it, so that nothing touches the manager after the call.
    void reportLocation(const Location& location);

    uint64_t serial_;
    LocationManagerDelegate* delegate_ = nullptr;
    bool updatingLocation_ = false;
    bool updatingHeading_ = false;
    int32_t authorizationRequests_ = 0;
    std::optional<Location> last_;
};

} // namespace platform::cl
