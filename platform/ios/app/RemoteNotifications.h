#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Push subscription of this platform's player: the notification styles script may ask for and
// their registration with the application.
class RemoteNotifications
{
public:
    // The platform's bits of the styles.
    enum Style : int32_t { kBadge = 1, kSound = 2, kAlert = 4, kAllStyles = 7 };

    // "alert", "sound" and "badge", the styles this platform supports.
    static const std::vector<std::string>& supportedStyles();
    // The styles of the list this platform knows, in their order; other words are dropped.
    static std::vector<std::string> knownStyles(const std::vector<std::string>& styles);
    // All styles for none or an empty list, else the styles listed.
    static int32_t styleBits(const std::vector<std::string>* styles);

    // Registers the application for pushes of the styles (iOS 8 on: with user notification
    // settings); unsubscribing registers no styles.
    static void subscribe(const std::vector<std::string>* styles);
    static void unsubscribe();

private:
    static void registerTypes(int32_t bits);
};

} // namespace platform
