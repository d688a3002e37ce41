#include "platform/ios/shell/CTGeolocationEventSource.h"

#include "platform/host/foundation/Bundle.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/TarnyxRuntime.h"

#include <vector>

namespace platform {

namespace {

bool infoKeyPresent(const char* key)
{
    const ns::Bundle* bundle = ns::Bundle::main();
    return bundle && bundle->objectForInfoDictionaryKey(key);
}

bool authorized(int32_t status)
{
    return status == cl::kAuthorizationStatusAuthorizedAlways || status == cl::kAuthorizationStatusAuthorizedWhenInUse;
}

} // namespace

CTGeolocationDelegateObject::CTGeolocationDelegateObject(CTGeolocationEventSource* source)
    : this_(source), locationManager_(std::make_unique<cl::LocationManager>())
{
    locationManager_->setDelegate(this);
    if (cl::LocationManager::respondsToAuthorizationStatus())
        currentAuthStatus_ = cl::LocationManager::authorizationStatus();
    if (currentAuthStatus_ != cl::kAuthorizationStatusNotDetermined)
        return;
    if (!cl::LocationManager::respondsToAuthorizationRequests())
        return;
    if (infoKeyPresent("NSLocationAlwaysUsageDescription"))
        locationManager_->requestAlwaysAuthorization();
    else if (infoKeyPresent("NSLocationWhenInUseUsageDescription"))
        locationManager_->requestWhenInUseAuthorization();
}

CTGeolocationDelegateObject::~CTGeolocationDelegateObject()
{
    setThis(nullptr);
}

void CTGeolocationDelegateObject::startUpdating()
{
    if (!locationManager_)
        return;
    locationManager_->startUpdatingLocation();
    if (cl::LocationManager::headingAvailable())
        locationManager_->startUpdatingHeading();
}

void CTGeolocationDelegateObject::stopUpdating()
{
    if (!locationManager_)
        return;
    locationManager_->stopUpdatingLocation();
    locationManager_->stopUpdatingHeading();
}

void CTGeolocationDelegateObject::setThis(CTGeolocationEventSource* source)
{
    this_ = source;
    if (!source && locationManager_)
        locationManager_->setDelegate(nullptr);
}

void CTGeolocationDelegateObject::didUpdateToLocation(cl::LocationManager&, const cl::Location& location, const cl::Location*)
{
    if (this_)
        this_->locationUpdated(location);
}

void CTGeolocationDelegateObject::didUpdateHeading(cl::LocationManager&, const cl::Heading& heading)
{
    if (this_)
        this_->headingUpdated(heading);
}

void CTGeolocationDelegateObject::didFailWithError(cl::LocationManager&, int32_t code)
{
    if (this_)
        this_->failed(code);
}

void CTGeolocationDelegateObject::didChangeAuthorizationStatus(cl::LocationManager&, int32_t status)
{
    if (!this_)
        return;
    const int32_t previous = currentAuthStatus_;
    currentAuthStatus_ = status;
    this_->authorizationChanged(status, previous);
}

CTGeolocationEventSource::CTGeolocationEventSource(player::CTGlobals* globals)
    : GeolocationEventSource(globals), authorizationQuery_(cl::LocationManager::respondsToAuthorizationStatus())
{
    isMutedByPlatform();
}

CTGeolocationEventSource::~CTGeolocationEventSource()
{
    if (delegate_) {
        delegate_->stopUpdating();
        delegate_->setThis(nullptr);
    }
}

void CTGeolocationEventSource::startUpdating()
{
    if (!delegate_)
        delegate_ = std::make_unique<CTGeolocationDelegateObject>(this);
    delegate_->startUpdating();
}

void CTGeolocationEventSource::stopUpdating()
{
    if (delegate_)
        delegate_->stopUpdating();
}

bool CTGeolocationEventSource::isMutedByPlatform()
{
    if (listenerCount() > 0)
        return muted_;
    if (!authorizationQuery_)
        muted_ = !cl::LocationManager::locationServicesEnabled();
    else
        muted_ = !cl::LocationManager::locationServicesEnabled() || !authorized(cl::LocationManager::authorizationStatus());
    return muted_;
}

template <typename Body>
void CTGeolocationEventSource::enter(Body body)
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    if (listenerCount() == 0 || !runtime)
        return;
    CTPlayer::runEntry(runtime->player(), body);
}

void CTGeolocationEventSource::locationUpdated(const cl::Location& location)
{
    enter([&] {
        auto* info = static_cast<player::GeolocationEventInfo*>(eventInfo());
        info->timestamp = location.timestamp * 1000;
        info->latitude = location.latitude;
        info->longitude = location.longitude;
        info->altitude = location.altitude;
        info->horizontalAccuracy = location.horizontalAccuracy;
        info->verticalAccuracy = location.verticalAccuracy;
        info->speed = location.speed;
        setMuted(false, false);
    });
}

void CTGeolocationEventSource::headingUpdated(const cl::Heading& heading)
{
    enter([&] {
        auto* info = static_cast<player::GeolocationEventInfo*>(eventInfo());
        info->timestamp = heading.timestamp * 1000;
        info->heading = heading.trueHeading;
    });
}

void CTGeolocationEventSource::failed(int32_t code)
{
    enter([&] {
        if (code == cl::kErrorDenied)
            setMuted(true, false);
        eventInfo()->reset();
    });
}

void CTGeolocationEventSource::authorizationChanged(int32_t status, int32_t previous)
{
    enter([&] {
        setMuted(!authorized(status), previous == cl::kAuthorizationStatusNotDetermined && status != cl::kAuthorizationStatusNotDetermined);
    });
}

void CTGeolocationEventSource::setMuted(bool muted, bool forced)
{
    if (!forced && muted == muted_)
        return;
    muted_ = muted;
    // A listener may leave while it hears the event.
    const std::vector<player::SensorObject*> registered = objects();
    for (player::SensorObject* object : registered)
        object->dispatchMutedStatus(muted);
}

} // namespace platform
