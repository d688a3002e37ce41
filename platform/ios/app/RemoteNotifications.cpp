#include "platform/ios/app/RemoteNotifications.h"

#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

struct NamedStyle
{
    const char* name;
    int32_t bit;
};

constexpr NamedStyle kStyles[] = {{"alert", RemoteNotifications::kAlert},
                                  {"sound", RemoteNotifications::kSound},
                                  {"badge", RemoteNotifications::kBadge}};

int32_t bitOf(const std::string& style)
{
    for (const NamedStyle& known : kStyles) {
        if (style == known.name)
            return known.bit;
    }
    return 0;
}

constexpr double kUserNotificationSettingsVersion = 8.0;

} // namespace

const std::vector<std::string>& RemoteNotifications::supportedStyles()
{
    static const std::vector<std::string> styles {"alert", "sound", "badge"};
    return styles;
}

std::vector<std::string> RemoteNotifications::knownStyles(const std::vector<std::string>& styles)
{
    std::vector<std::string> known;
    std::copy_if(styles.begin(), styles.end(), std::back_inserter(known),
                 [](const std::string& style) { return bitOf(style) != 0; });
    return known;
}

int32_t RemoteNotifications::styleBits(const std::vector<std::string>* styles)
{
    if (!styles || styles->empty())
        return kAllStyles;
    int32_t bits = 0;
    for (const std::string& style : *styles)
        bits |= bitOf(style);
    return bits;
}

void RemoteNotifications::subscribe(const std::vector<std::string>* styles)
{
    registerTypes(styleBits(styles));
}

void RemoteNotifications::unsubscribe()
{
    registerTypes(0);
}

void RemoteNotifications::registerTypes(int32_t bits)
{
    ui::Application& application = ui::Application::shared();
    if (ui::Device::current().systemVersionNumber() >= kUserNotificationSettingsVersion) {
        application.registerUserNotificationSettings(bits);
        application.registerForRemoteNotifications();
        return;
    }
    application.registerForRemoteNotificationTypes(bits);
}

} // namespace platform
