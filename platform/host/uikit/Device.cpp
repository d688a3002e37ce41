#include "platform/host/uikit/Device.h"

#include "platform/host/core/DeviceProfile.h"

#include <atomic>
#include <cstdlib>

namespace platform::ui {

namespace {

// 0 until a rotation set one: then the profile's launch orientation holds.
std::atomic<int32_t> simulatedOrientation{0};
std::atomic<int32_t> orientationNoticeRequests{0};

} // namespace

const Device& Device::current()
{
    static const Device device;
    return device;
}

std::string Device::model() const
{
    return host::DeviceProfile::current().model;
}

std::string Device::machine() const
{
    return host::DeviceProfile::current().machine;
}

std::string Device::systemName() const
{
    return host::DeviceProfile::current().systemName;
}

std::string Device::systemVersion() const
{
    return host::DeviceProfile::current().systemVersion;
}

double Device::systemVersionNumber() const
{
    return std::strtod(systemVersion().c_str(), nullptr);
}

Device::Idiom Device::userInterfaceIdiom() const
{
    return host::DeviceProfile::current().idiom == host::DeviceProfile::kPad ? kPad : kPhone;
}

int32_t Device::orientation() const
{
    int32_t set = simulatedOrientation.load();
    return set != 0 ? set : int32_t(host::DeviceProfile::current().launchOrientation);
}

void Device::setOrientation(int32_t orientation)
{
    simulatedOrientation.store(orientation);
}

void Device::beginGeneratingDeviceOrientationNotifications()
{
    ++orientationNoticeRequests;
}

bool Device::isGeneratingDeviceOrientationNotifications()
{
    return orientationNoticeRequests.load() > 0;
}

} // namespace platform::ui
