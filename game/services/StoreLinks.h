#pragma once

#include <string>

namespace game {

// The addresses the game services may hand to the system: the ad manifest is fetched over HTTPS
// only, and the more-games button opens only the store's own HTTPS pages.
class StoreLinks
{
public:
    // The maker's listing in the store, used while the manifest names none.
    static constexpr const char* kDefaultMoreGames = "https://apps.apple.com/developer/id1100000000";

    // The current ad manifest of a project: HTTPS, on the maker's manifest host.
    static std::string manifestUrl(const std::string& project);
    // An https URL whose host is one of the store's hosts (no user part, no other port).
    static bool isAllowedStoreUrl(const std::string& url);
};

} // namespace game
