#include "platform/host/location/LocationManager.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/foundation/AbsoluteTime.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::cl {

namespace {

struct DeviceState
{
    bool servicesEnabled = true;
    int32_t status = kAuthorizationStatusNotDetermined;
    std::optional<Location> fixed;
};

DeviceState& device()
{
    static DeviceState state;
    return state;
}

// The system version's major number.
int majorVersion()
{
    return std::atoi(host::DeviceProfile::current().systemVersion.c_str());
}

} // namespace

std::vector<LocationManager*>& LocationManager::managers()
{
    static std::vector<LocationManager*> live;
    return live;
}

template <typename Visit>
void LocationManager::forEachLive(Visit visit)
{
    std::vector<std::pair<LocationManager*, uint64_t>> snapshot;
    for (LocationManager* manager : managers())
        snapshot.emplace_back(manager, manager->serial_);
    for (const auto& [manager, serial] : snapshot) {
        const std::vector<LocationManager*>& live = managers();
        if (std::find(live.begin(), live.end(), manager) != live.end() && manager->serial_ == serial)
            visit(*manager);
    }
}

LocationManager::LocationManager()
{
    static uint64_t made = 0;
    serial_ = ++made;
    managers().push_back(this);
}

LocationManager::~LocationManager()
{
    auto& live = managers();
    live.erase(std::find(live.begin(), live.end(), this));
}

bool LocationManager::locationServicesEnabled()
{
    return device().servicesEnabled;
}

int32_t LocationManager::authorizationStatus()
{
    return device().status;
}

bool LocationManager::headingAvailable()
{
    return true;
}

bool LocationManager::respondsToAuthorizationStatus()
{
    return true;
}

bool LocationManager::respondsToAuthorizationRequests()
{
    return majorVersion() >= 8;
}

void LocationManager::startUpdatingLocation()
{
    updatingLocation_ = true;
    if (device().fixed && delegate_) {
        Location fix = *device().fixed;
        fix.timestamp = ns::absoluteTimeGetCurrent();
        reportLocation(fix);
    }
}

void LocationManager::reportLocation(const Location& location)
{
    const std::optional<Location> previous = last_;
    last_ = location;
    delegate_->didUpdateToLocation(*this, location, previous ? &*previous : nullptr);
}

void LocationManager::deliverLocation(const Location& location)
{
    forEachLive([&](LocationManager& manager) {
        if (manager.updatingLocation_ && manager.delegate_)
            manager.reportLocation(location);
    });
}

void LocationManager::deliverHeading(const Heading& heading)
{
    forEachLive([&](LocationManager& manager) {
        if (manager.updatingHeading_ && manager.delegate_)
            manager.delegate_->didUpdateHeading(manager, heading);
    });
}

void LocationManager::deliverError(int32_t code)
{
    forEachLive([&](LocationManager& manager) {
        if (manager.updatingLocation_ && manager.delegate_)
            manager.delegate_->didFailWithError(manager, code);
    });
}

void LocationManager::answerAuthorization(int32_t status)
{
    device().status = status;
    forEachLive([&](LocationManager& manager) {
        if (manager.delegate_)
            manager.delegate_->didChangeAuthorizationStatus(manager, status);
    });
}

void LocationManager::setServicesEnabled(bool enabled)
{
    device().servicesEnabled = enabled;
}

void LocationManager::setFixedLocation(double latitude, double longitude)
{
    Location fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.horizontalAccuracy = 10;
    fix.verticalAccuracy = -1;
    fix.speed = -1;
    device().fixed = fix;
    device().servicesEnabled = true;
    device().status = kAuthorizationStatusAuthorizedAlways;
}

void LocationManager::reset()
{
    device() = DeviceState();
}

} // namespace platform::cl
