#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The shell's small shared services: display scale, the recorded interface orientation with
// its rotation notices, battery capacity, console text names and error alerts.
class CTUtilities
{
public:
    static constexpr const char* kWillRotateNotification = "CTUtilitiesInterfaceWillRotateNotification";
    static constexpr const char* kDidRotateNotification = "CTUtilitiesInterfaceDidRotateNotification";

    // The descriptor's display resolution rule, once per process.
    static bool isHighResSupported();
    // The main screen's scale when high resolution is supported, else 1; once per process.
    static double scale();
    static int64_t orientation();
    static bool orientationIsLandscape();
    // Interface orientations 3 and 4.
    static bool isLandscape(int64_t orientation) { return orientation == 3 || orientation == 4; }
    // Posts the will-rotate notice now and records the orientation with the did-rotate notice on
    // a timer of 0.25 ms; nothing when it is already the recorded one.
    static void interfaceWillRotateToOrientation(int64_t orientation);
    static std::string stringForDeviceOrientation(int64_t orientation);
    static std::string stringForInterfaceOrientation(int64_t orientation);
    // The power-source functions are not present on this host: no connection, capacities 0.
    static bool establishIOKitConnection();
    static float currentCapacity();
    static float maxCapacity();
    // "IDS_..." name of a localized console text; "IDS_<?>" outside 1-101 (and at 79).
    static std::string stringForLocalizedId(int32_t id);
    // An alert with the single button "Thanks"; fatal ends the process with 1 shortly after.
    static void errorWithTitle(const std::string& title, const std::string& message, bool fatal);
    // The non-empty lines of a text.
    static std::vector<std::string> linesInString(const std::string& text);

    // Process-wide values back to launch state.
    static void resetForLaunch();
};

} // namespace platform
