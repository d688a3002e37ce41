#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// The runtime's own resource bundle: localized resources found by the preferred languages, and
// string tables read once and cached.
class TarnyxBundle
{
public:
    // The runtime framework's folder inside the application bundle, then "Versions/1.0".
    static std::string defaultBundlePath();
    // A bundle over defaultBundlePath + "/Resources".
    static TarnyxBundle tarnyxbundle();

    explicit TarnyxBundle(std::string resourcePath) : resourcePath_(std::move(resourcePath)) {}

    const std::string& resourcePath() const { return resourcePath_; }
    // The resource itself, else under the first preferred language's ".lproj" folder that holds
    // it, else under "en.lproj"; empty when none exists.
    std::string pathForLocalizedResource(const std::string& name) const;
    std::string pathForResource(const std::string& name, const std::string& type) const;
    // The table's entry; else the value when non-empty, else the key.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table);
    // How many table files were read (a table is read once).
    int tableReads() const { return tableReads_; }

    // The ".lproj" folder name of a preferred-language entry ("fr-CA" gives "fr", "zh-Hant-HK"
    // gives "zh_Hant"); empty when it is not a locale.
    static std::string languageFolder(const std::string& entry);
    // The user's preferred-language list, entries split at ";" as well.
    static std::vector<std::string> preferredLanguages();

private:
    std::string resourcePath_;
    std::map<std::string, std::map<std::string, std::string>> tables_;
    int tableReads_ = 0;
};

} // namespace platform
