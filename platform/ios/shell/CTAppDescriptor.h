#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace ns {
class PropertyList;
}

// The application descriptor carried as keys of the main bundle's Info.plist. Each property
// reads its key on first use and keeps the value; absent keys take the default descriptor's
// value, and keys without a default are read again on the next call. It also carries the launch
// values that arrive before the script engine starts.
class CTAppDescriptor
{
public:
    // The namespace base of the runtime's application descriptors.
    static constexpr const char* kNamespaceBase = "http://ns.ravelmoor.net/tarnyx/application/";
    static constexpr const char* kDefaultAppId = "net.ravelmoor.TestApp";

    // A launch image by name (empty: none) and its UIImageOrientation (0 unchanged, 1 half turn,
    // 2 a quarter turn by -pi/2, 3 by +pi/2).
    struct LaunchImage
    {
        std::string name;
        int32_t rotation = 0;
        bool operator==(const LaunchImage&) const = default;
    };

    static CTAppDescriptor& activeDescriptor();
    static const CTAppDescriptor& defaultDescriptor();
    // A fresh active descriptor (a new launch in the same process, as tests need).
    static void resetActiveDescriptor();

    std::string initialWindowContent();
    std::string initialWindowTitle();
    std::string version();
    std::string namespaceURI();
    std::string appID();
    std::string renderMode();
    // A launch that asks for a render mode of its own stands it in for the descriptor's.
    void setRenderMode(const std::string& mode) { renderMode_ = mode; }
    void setDebugMode(bool on) { debugMode_ = on ? 1 : 0; }
    void setDebugHost(const std::string& host) { debugHost_ = host; }
    std::string forceRenderModeCPUDevices();
    std::string softKeyboardBehavior();
    std::string debugHost();
    std::string displayMode();
    std::string displayModeExcludedDevices();
    int32_t incomingDebugPort();
    bool autoOrients();
    bool wantsLandscape();
    bool wantsPortrait();
    bool hasDefaultOrientation();
    bool wantsFullScreen();
    bool resolveURLAgainstRootSWF();
    int32_t maxSWFMajorVersion();
    int32_t wantsTextureUploadTracking();
    bool isPadDevice();
    bool debugMode();
    bool enablePingback();
    bool pushNotificationEnabled();
    bool exitsOnSuspend();
    std::vector<std::string> extensions();
    // "UIBackgroundModes" entries (not cached: other parts read the key directly).
    static std::vector<std::string> backgroundModes();

    // Whether the display resolution rule asks for the screen's full scale; once per process.
    bool wantsHighResolution();

    // "ipad", "iphone", "ipod" or the model in lower case.
    static std::string deviceModelSuffix();
    // A space-separated device list against the machine name: an entry with "," matches only the
    // same name, an entry without one every name that begins with it.
    static bool deviceListMatches(const std::string& list, const std::string& machine);

    std::string launchImageFileBase();
    LaunchImage defaultImage();
    // Report: 0 the suffix image, 1 the fallback suffix's image, 2 the default image.
    LaunchImage defaultImageForOrientationSuffix(const std::string& suffix, const std::string* fallback, bool doFallback,
                                                 int* didFallback);
    LaunchImage launchImageForDescriptorOrientation();
    LaunchImage defaultImageForDeviceOrientation(int32_t orientation);
    LaunchImage currentLaunchImage();
    bool landscapeImageAbsent() const { return landscapeImageAbsent_; }
    void setLandscapeImageAbsent(bool absent) { landscapeImageAbsent_ = absent; }

    // Launch values, written by the delegate and read once by the initial invoke.
    std::vector<std::string> args;
    // The descriptor file's XML as the runtime read it, for the application object.
    std::string applicationXml;
    std::optional<std::string> urlToOpen;
    std::optional<std::string> sourceApp;
    std::optional<std::string> annotation;
    std::optional<std::map<std::string, std::string>> notificationPayload;

private:
    CTAppDescriptor() = default;
    static CTAppDescriptor makeDefault();

    std::string stringKey(std::optional<std::string>& field, const char* key, const std::optional<std::string>& fallback);
    int32_t intKey(int32_t& field, const char* key, bool isBoolean, int32_t fallback);
    // Whether the bundle holds the image of that name (".png" in the name).
    static bool imageExists(const std::string& fileName);

    std::optional<std::string> initialWindowContent_, initialWindowTitle_, version_, namespaceURI_, appID_, renderMode_,
        forceRenderModeCPUDevices_, softKeyboardBehavior_, debugHost_, displayMode_, displayModeExcludedDevices_;
    int32_t incomingDebugPort_ = -1, autoOrients_ = -1, wantsLandscape_ = -1, wantsPortrait_ = -1,
            hasDefaultOrientation_ = -1, wantsFullScreen_ = -1, resolveURLAgainstRootSWF_ = -1, isPadDevice_ = -1,
            maxSWFMajorVersion_ = -1, wantsTextureUploadTracking_ = -1, debugMode_ = -1, enablePingback_ = -1,
            pushNotificationEnabled_ = -1, exitsOnSuspend_ = -1;
    std::optional<std::vector<std::string>> extensions_;
    std::optional<bool> highResolution_;
    bool landscapeImageAbsent_ = false;
};

} // namespace platform
