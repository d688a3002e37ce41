#include "game/services/StoreLinks.h"

#include <array>
#include <string_view>

namespace game {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kManifestHost = "https://ads.ravelmoor.net/manifest/";
constexpr std::array<std::string_view, 2> kStoreHosts = {"apps.apple.com", "itunes.apple.com"};

// Letters, digits, '-', '_' and '.' only, so that a project name cannot leave its folder.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

std::string StoreLinks::manifestUrl(const std::string& project)
{
    std::string folder = isPlainName(project) ? project : "default";
    return std::string(kManifestHost) + folder + "/manifest.json";
}

bool StoreLinks::isAllowedStoreUrl(const std::string& url)
{
    std::string_view text(url);
    if (text.substr(0, kHttps.size()) != kHttps)
        return false;
    text.remove_prefix(kHttps.size());
    std::string_view host = text.substr(0, text.find_first_of("/?#"));
    for (std::string_view allowed : kStoreHosts)
        if (host == allowed)
            return true;
    return false;
}

} // namespace game
