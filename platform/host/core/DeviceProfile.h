#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

// The device the runtime believes it runs on. The system name is always "iPhone OS" and the
// version keeps a one-digit major: the game reads the first digit after the name.
struct DeviceProfile
{
    enum Idiom : int32_t { kPhone = 0, kPad = 1 };
    // UIInterfaceOrientation values.
    enum Orientation : int32_t { kPortrait = 1, kPortraitUpsideDown = 2, kLandscapeRight = 3, kLandscapeLeft = 4 };

    std::string name;
    std::string model;
    std::string machine;
    std::string systemName = "iPhone OS";
    std::string systemVersion;
    Idiom idiom = kPad;
    // Upright (portrait) screen size in points.
    double screenWidth = 0;
    double screenHeight = 0;
    double scale = 1;
    double nativeScale = 1;
    double keyboardHeight = 0;
    int32_t maxTouchPoints = 11;
    double statusBarHeight = 20;
    Orientation launchOrientation = kPortrait;
    std::vector<std::string> preferredLanguages{"en"};
    uint32_t systemCodePage = 10000;
    std::string darwinRelease;
    double batteryLevel = 1.0;
    bool batteryCharging = false;
    std::vector<std::string> cameras;
    std::string audioRoute = "Speaker";
    // Capabilities.cpuArchitecture on any host CPU.
    std::string cpuArchitecture = "ARM";

    static constexpr const char* kDefaultPreset = "ipad2-ios7";

    // The named preset; false for an unknown name.
    static bool preset(const std::string& name, DeviceProfile& out);
    static std::vector<std::string> presetNames();

    // The profile of the running host (the default preset until one is installed).
    static const DeviceProfile& current();
    // Installs a profile (null restores the default); the caller keeps it alive while installed.
    static void setCurrent(const DeviceProfile* profile);
};

} // namespace platform::host
