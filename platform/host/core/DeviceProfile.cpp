#include "platform/host/core/DeviceProfile.h"

#include <atomic>

namespace platform::host {

namespace {

std::atomic<const DeviceProfile*> installedProfile{nullptr};

DeviceProfile iosDevice(const char* name, DeviceProfile::Idiom idiom, const char* machine, const char* version,
                        double width, double height, double scale)
{
    DeviceProfile profile;
    profile.name = name;
    profile.idiom = idiom;
    profile.model = idiom == DeviceProfile::kPad ? "iPad" : "iPhone";
    profile.machine = machine;
    profile.systemVersion = version;
    profile.darwinRelease = "14.0.0";
    profile.screenWidth = width;
    profile.screenHeight = height;
    profile.scale = scale;
    profile.nativeScale = scale;
    profile.maxTouchPoints = idiom == DeviceProfile::kPad ? 11 : 5;
    profile.cameras = {"Back Camera", "Front Camera"};
    return profile;
}

std::vector<DeviceProfile> makePresets()
{
    std::vector<DeviceProfile> presets;

    DeviceProfile ipad2 = iosDevice("ipad2-ios7", DeviceProfile::kPad, "iPad2,1", "7.1.2", 768, 1024, 1);
    ipad2.launchOrientation = DeviceProfile::kLandscapeRight;
    ipad2.keyboardHeight = 352;
    presets.push_back(ipad2);

    DeviceProfile iphone5 = iosDevice("iphone5-ios7", DeviceProfile::kPhone, "iPhone6,1", "7.1.2", 320, 568, 2);
    iphone5.keyboardHeight = 216;
    presets.push_back(iphone5);

    DeviceProfile iphone6plus = iosDevice("iphone6plus-ios8", DeviceProfile::kPhone, "iPhone7,1", "8.4", 414, 736, 3);
    iphone6plus.nativeScale = 2.608;
    iphone6plus.keyboardHeight = 226;
    presets.push_back(iphone6plus);

    DeviceProfile ipad3 = iosDevice("ipad3-ios7", DeviceProfile::kPad, "iPad3,1", "7.1.2", 768, 1024, 2);
    ipad3.launchOrientation = DeviceProfile::kLandscapeRight;
    ipad3.keyboardHeight = 352;
    presets.push_back(ipad3);
    return presets;
}

const std::vector<DeviceProfile>& presets()
{
    static const std::vector<DeviceProfile> all = makePresets();
    return all;
}

} // namespace

bool DeviceProfile::preset(const std::string& name, DeviceProfile& out)
{
    for (const DeviceProfile& profile : presets()) {
        if (profile.name == name) {
            out = profile;
            return true;
        }
    }
    return false;
}

std::vector<std::string> DeviceProfile::presetNames()
{
    std::vector<std::string> names;
    for (const DeviceProfile& profile : presets())
        names.push_back(profile.name);
    return names;
}

const DeviceProfile& DeviceProfile::current()
{
    if (const DeviceProfile* profile = installedProfile.load(std::memory_order_acquire))
        return *profile;
    return presets().front();
}

void DeviceProfile::setCurrent(const DeviceProfile* profile)
{
    installedProfile.store(profile, std::memory_order_release);
}

} // namespace platform::host
