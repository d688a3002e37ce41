#include "platform/ios/shell/CTAppDescriptor.h"

#include "platform/host/foundation/Bundle.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

std::unique_ptr<CTAppDescriptor>& activeSlot()
{
    static std::unique_ptr<CTAppDescriptor> active;
    return active;
}

const ns::PropertyList* infoValue(const char* key)
{
    const ns::Bundle* bundle = ns::Bundle::main();
    return bundle ? bundle->objectForInfoDictionaryKey(key) : nullptr;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CTAppDescriptor& CTAppDescriptor::activeDescriptor()
{
    std::unique_ptr<CTAppDescriptor>& active = activeSlot();
    if (!active)
        active.reset(new CTAppDescriptor());
    return *active;
}

void CTAppDescriptor::resetActiveDescriptor()
{
    activeSlot().reset(new CTAppDescriptor());
}

CTAppDescriptor CTAppDescriptor::makeDefault()
{
    CTAppDescriptor descriptor;
    descriptor.initialWindowTitle_ = "TestApp";
    descriptor.version_ = "1.0";
    descriptor.namespaceURI_ = std::string(kNamespaceBase) + "2.7";
    descriptor.appID_ = kDefaultAppId;
    descriptor.renderMode_ = "auto";
    descriptor.softKeyboardBehavior_ = "pan";
    descriptor.displayMode_ = "standard";
    descriptor.autoOrients_ = descriptor.wantsLandscape_ = descriptor.wantsPortrait_ = 0;
    descriptor.hasDefaultOrientation_ = descriptor.resolveURLAgainstRootSWF_ = descriptor.debugMode_ = 0;
    descriptor.enablePingback_ = descriptor.pushNotificationEnabled_ = descriptor.exitsOnSuspend_ = 0;
    descriptor.wantsTextureUploadTracking_ = 0;
    descriptor.wantsFullScreen_ = 1;
    descriptor.maxSWFMajorVersion_ = 30;
    descriptor.incomingDebugPort_ = -1;
    descriptor.extensions_ = std::vector<std::string>();
    return descriptor;
}

const CTAppDescriptor& CTAppDescriptor::defaultDescriptor()
{
    static const CTAppDescriptor descriptor = makeDefault();
    return descriptor;
}

std::string CTAppDescriptor::stringKey(std::optional<std::string>& field, const char* key,
                                       const std::optional<std::string>& fallback)
{
    if (field)
        return *field;
    if (const ns::PropertyList* value = infoValue(key); value && value->isString())
        field = value->text();
    else
        field = fallback;
    return field.value_or(std::string());
}

int32_t CTAppDescriptor::intKey(int32_t& field, const char* key, bool isBoolean, int32_t fallback)
{
    if (field != -1)
        return field;
    if (const ns::PropertyList* value = infoValue(key))
        field = isBoolean ? (value->boolValue() ? 1 : 0) : value->intValue();
    else
        field = fallback;
    return field;
}

std::string CTAppDescriptor::initialWindowContent()
{
    // The default names the main bundle's folder and executable.
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string folder = bundle ? bundle->bundlePath() : std::string();
    folder = folder.substr(folder.rfind('/') + 1);
    std::string executable = bundle ? bundle->infoString("CFBundleExecutable") : std::string();
    return stringKey(initialWindowContent_, "CTInitialWindowContent", folder + "/" + executable + ".swf");
}

std::string CTAppDescriptor::initialWindowTitle()
{
    return stringKey(initialWindowTitle_, "CTInitialWindowTitle", defaultDescriptor().initialWindowTitle_);
}

std::string CTAppDescriptor::version()
{
    return stringKey(version_, "CFBundleShortVersionString", defaultDescriptor().version_);
}

std::string CTAppDescriptor::namespaceURI()
{
    return stringKey(namespaceURI_, "CTNamespaceURI", defaultDescriptor().namespaceURI_);
}

std::string CTAppDescriptor::appID()
{
    return stringKey(appID_, "CFBundleIdentifier", defaultDescriptor().appID_);
}

std::string CTAppDescriptor::forceRenderModeCPUDevices()
{
    return stringKey(forceRenderModeCPUDevices_, "CTForceRenderModeCPUDevices", std::nullopt);
}

std::string CTAppDescriptor::softKeyboardBehavior()
{
    return stringKey(softKeyboardBehavior_, "CTSoftKeyboardBehavior", defaultDescriptor().softKeyboardBehavior_);
}

std::string CTAppDescriptor::debugHost()
{
    return stringKey(debugHost_, "DebugHost", std::nullopt);
}

std::string CTAppDescriptor::displayMode()
{
    return stringKey(displayMode_, "CTRequestedDisplayResolution", defaultDescriptor().displayMode_);
}

std::string CTAppDescriptor::displayModeExcludedDevices()
{
    return stringKey(displayModeExcludedDevices_, "CTDisplayResolutionExcludedDevices", std::nullopt);
}

int32_t CTAppDescriptor::incomingDebugPort()
{
    return intKey(incomingDebugPort_, "incomingDebugPort", false, -1);
}

bool CTAppDescriptor::autoOrients()
{
    return intKey(autoOrients_, "CTAutoOrients", true, 0) != 0;
}

bool CTAppDescriptor::wantsLandscape()
{
    if (wantsLandscape_ == -1) {
        const ns::PropertyList* ratio = infoValue("CTAspectRatio");
        if (!ratio)
            return false;
        wantsLandscape_ = ratio->isString() && ratio->text() == "landscape";
    }
    return wantsLandscape_ != 0;
}

bool CTAppDescriptor::wantsPortrait()
{
    if (wantsPortrait_ == -1) {
        const ns::PropertyList* ratio = infoValue("CTAspectRatio");
        if (!ratio)
            return false;
        wantsPortrait_ = ratio->isString() && ratio->text() == "portrait";
    }
    return wantsPortrait_ != 0;
}

bool CTAppDescriptor::hasDefaultOrientation()
{
    if (hasDefaultOrientation_ == -1)
        hasDefaultOrientation_ = infoValue("UIInterfaceOrientation") ? 1 : 0;
    return hasDefaultOrientation_ != 0;
}

bool CTAppDescriptor::wantsFullScreen()
{
    return intKey(wantsFullScreen_, "UIStatusBarHidden", true, 1) != 0;
}

bool CTAppDescriptor::resolveURLAgainstRootSWF()
{
    return intKey(resolveURLAgainstRootSWF_, "CTResolveURLAgainstRootSWF", true, 0) != 0;
}

int32_t CTAppDescriptor::maxSWFMajorVersion()
{
    return intKey(maxSWFMajorVersion_, "CTMaxSWFMajorVersion", false, 30);
}

int32_t CTAppDescriptor::wantsTextureUploadTracking()
{
    return intKey(wantsTextureUploadTracking_, "CTTextureUploadTracking", true, 0);
}

bool CTAppDescriptor::isPadDevice()
{
    if (isPadDevice_ == -1)
        isPadDevice_ = ui::Device::current().model() == "iPad" ? 1 : 0;
    return isPadDevice_ != 0;
}

bool CTAppDescriptor::debugMode()
{
    return intKey(debugMode_, "DebugMode", true, 0) != 0;
}

bool CTAppDescriptor::enablePingback()
{
    return intKey(enablePingback_, "EnablePingback", true, 0) != 0;
}

bool CTAppDescriptor::pushNotificationEnabled()
{
    return intKey(pushNotificationEnabled_, "CTPushNotificationEnabled", true, 0) != 0;
}

bool CTAppDescriptor::exitsOnSuspend()
{
    return intKey(exitsOnSuspend_, "UIApplicationExitsOnSuspend", true, 0) != 0;
}

std::vector<std::string> CTAppDescriptor::extensions()
{
    if (!extensions_) {
        const ns::PropertyList* list = infoValue("Extensions");
        if (!list || list->kind() != ns::PropertyList::Kind::array)
            return {};
        std::vector<std::string> ids;
        for (const ns::PropertyList& item : list->items()) {
            if (item.isString())
                ids.push_back(item.text());
        }
        extensions_ = std::move(ids);
    }
    return *extensions_;
}

std::vector<std::string> CTAppDescriptor::backgroundModes()
{
    std::vector<std::string> modes;
    const ns::PropertyList* list = infoValue("UIBackgroundModes");
    if (list && list->kind() == ns::PropertyList::Kind::array) {
        for (const ns::PropertyList& item : list->items()) {
            if (item.isString())
                modes.push_back(item.text());
        }
    }
    return modes;
}

bool CTAppDescriptor::deviceListMatches(const std::string& list, const std::string& machine)
{
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(' ', at);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (entry.empty())
            continue;
        bool exact = entry.find(',') != std::string::npos;
        if (exact ? machine == entry : startsWith(machine, entry))
            return true;
    }
    return false;
}

std::string CTAppDescriptor::renderMode()
{
    if (renderMode_)
        return *renderMode_;
    std::string mode = "auto";
    if (const ns::PropertyList* value = infoValue("renderMode"); value && value->isString())
        mode = value->text();
    if (mode != "cpu" && infoValue("CTForceRenderModeCPUDevices") &&
        deviceListMatches(forceRenderModeCPUDevices(), ui::Device::current().machine()))
        mode = "cpu";
    renderMode_ = mode;
    return mode;
}

bool CTAppDescriptor::wantsHighResolution()
{
    if (!highResolution_) {
        bool high = displayMode() == "high";
        if (ui::Screen::main().scale() > 1 && infoValue("CTDisplayResolutionExcludedDevices") &&
            deviceListMatches(displayModeExcludedDevices(), ui::Device::current().machine()))
            high = !high;
        highResolution_ = high;
    }
    return *highResolution_;
}

std::string CTAppDescriptor::deviceModelSuffix()
{
    std::string model = ui::Device::current().model();
    if (model == "iPad")
        return "ipad";
    if (model == "iPhone")
        return "iphone";
    if (model == "iPod Touch")
        return "ipod";
    std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return model;
}

bool CTAppDescriptor::imageExists(const std::string& fileName)
{
    const ns::Bundle* bundle = ns::Bundle::main();
    return bundle && !bundle->pathForResource(fileName, "").empty();
}

namespace {

int32_t longerScreenSide()
{
    ui::Size bounds = ui::Screen::main().bounds();
    return int32_t(std::max(bounds.width, bounds.height));
}

bool landscape(int32_t orientation)
{
    return orientation == 3 || orientation == 4;
}

} // namespace

std::string CTAppDescriptor::launchImageFileBase()
{
    std::string suffix = deviceModelSuffix();
    if (const ns::PropertyList* own = infoValue(("UILaunchImageFile~" + suffix).c_str()); own && own->isString())
        return own->text();
    std::string base = "Default";
    if (const ns::PropertyList* file = infoValue("UILaunchImageFile"); file && file->isString())
        base = file->text();
    int32_t side = longerScreenSide();
    bool phone = startsWith(suffix, "iphone");
    if ((phone || startsWith(suffix, "ipod")) && side == 568)
        return base + "-568h";
    if (phone && side == 667)
        return base + "-375w-667h";
    if (phone && side == 736) {
        if (!landscapeImageAbsent_ && landscape(ui::Application::shared().statusBarOrientation()))
            return "Default-Landscape-414w-736h";
        return base + "-414w-736h";
    }
    return base;
}

CTAppDescriptor::LaunchImage CTAppDescriptor::defaultImage()
{
    const ui::Screen& screen = ui::Screen::main();
    if (screen.hasNativeScale() && screen.nativeScale() > 2.1 && longerScreenSide() == 736) {
        if (imageExists("Default-Portrait.png"))
            return {"Default-Portrait.png", 0};
        if (imageExists("Default-Portrait@2x.png"))
            return {"Default-Portrait@2x.png", 0};
        std::string name = launchImageFileBase() + "@3x.png";
        if (imageExists(name))
            return {name, 0};
        landscapeImageAbsent_ = true;
        name = launchImageFileBase() + "@3x.png";
        return {imageExists(name) ? name : std::string(), 0};
    }
    std::string name = launchImageFileBase() + ".png";
    return {imageExists(name) ? name : std::string(), 0};
}

CTAppDescriptor::LaunchImage CTAppDescriptor::defaultImageForOrientationSuffix(const std::string& suffix,
                                                                               const std::string* fallback,
                                                                               bool doFallback, int* didFallback)
{
    std::string name = launchImageFileBase() + "-" + suffix + ".png";
    int report = 0;
    LaunchImage image{imageExists(name) ? name : std::string(), 0};
    if (image.name.empty() && doFallback) {
        if (fallback) {
            name = launchImageFileBase() + "-" + *fallback + ".png";
            image.name = imageExists(name) ? name : std::string();
            report = 1;
        } else {
            image = defaultImage();
            report = 2;
        }
    }
    if (didFallback)
        *didFallback = report;
    return image;
}

CTAppDescriptor::LaunchImage CTAppDescriptor::launchImageForDescriptorOrientation()
{
    const ns::PropertyList* value = infoValue("UIInterfaceOrientation");
    if (!value || !value->isString())
        return {};
    std::string suffix = value->text();
    if (size_t at = suffix.find("UIInterfaceOrientation"); at != std::string::npos)
        suffix.erase(at, std::string("UIInterfaceOrientation").size());
    LaunchImage image = defaultImageForOrientationSuffix(suffix, nullptr, false, nullptr);
    if (!image.name.empty())
        image.rotation = wantsLandscape() ? 3 : 0;
    return image;
}

CTAppDescriptor::LaunchImage CTAppDescriptor::defaultImageForDeviceOrientation(int32_t orientation)
{
    double system = ui::Device::current().systemVersionNumber();
    if (startsWith(deviceModelSuffix(), "ipad")) {
        bool reversed = system >= 9;
        std::string suffix = "Portrait";
        std::optional<std::string> fallback;
        int32_t rotation = 0;
        if (orientation == 4) {
            suffix = reversed ? "Landscape" : "LandscapeLeft";
            fallback = reversed ? "LandscapeLeft" : "Landscape";
            rotation = 2;
        } else if (orientation == 3) {
            suffix = reversed ? "Landscape" : "LandscapeRight";
            fallback = reversed ? "LandscapeRight" : "Landscape";
            rotation = 3;
        } else if (orientation == 2) {
            suffix = "PortraitUpsideDown";
            fallback = "Portrait";
            rotation = 1;
        }
        int report = 0;
        LaunchImage image = defaultImageForOrientationSuffix(suffix, fallback ? &*fallback : nullptr, true, &report);
        int32_t current = ui::Device::current().orientation();
        if (current != 1 && report == 2)
            rotation = current >= 2 && current <= 4 ? current - 1 : 0;
        image.rotation = system < 8 ? rotation : 0;
        return image;
    }
    LaunchImage image = defaultImage();
    if (system < 8)
        return image;
    if (longerScreenSide() == 736) {
        if (orientation == 2)
            image.rotation = 1;
        else if (landscape(orientation) && landscapeImageAbsent_)
            image.rotation = 2;
    } else {
        image.rotation = wantsLandscape() ? 2 : 0;
    }
    return image;
}

CTAppDescriptor::LaunchImage CTAppDescriptor::currentLaunchImage()
{
    if (!startsWith(deviceModelSuffix(), "ipad"))
        return defaultImage();
    LaunchImage image = launchImageForDescriptorOrientation();
    if (!image.name.empty())
        return image;
    if (autoOrients())
        return defaultImageForDeviceOrientation(ui::Device::current().orientation());
    bool landscapeWish = wantsLandscape();
    image = defaultImageForOrientationSuffix(landscapeWish ? "Landscape" : "Portrait", nullptr, true, nullptr);
    image.rotation = landscapeWish && ui::Device::current().orientation() == 1 ? 3 : 0;
    return image;
}

} // namespace platform
