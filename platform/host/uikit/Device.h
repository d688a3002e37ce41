#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {

// UIDevice, answered from the running host's device profile.
class Device
{
public:
    enum Idiom : int32_t { kPhone = 0, kPad = 1 };

    static const Device& current();

    // "iPad", "iPhone" or "iPod Touch".
    std::string model() const;
    // The hw.machine name, such as "iPad2,1".
    std::string machine() const;
    std::string systemName() const;
    std::string systemVersion() const;
    // The system version as a float ("8.4" gives 8.4), as the shell compares it.
    double systemVersionNumber() const;
    Idiom userInterfaceIdiom() const;
    // UIDeviceOrientation 0-6; the interface orientation the host simulates.
    int32_t orientation() const;
    static void setOrientation(int32_t orientation);
    // Nested requests for orientation notices, counted.
    static void beginGeneratingDeviceOrientationNotifications();
    static bool isGeneratingDeviceOrientationNotifications();
};

} // namespace platform::ui
