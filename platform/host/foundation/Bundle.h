#pragma once

#include "platform/host/foundation/PropertyList.h"

#include <string>

namespace platform::ns {

// NSBundle over a folder laid out as the application bundle: Info.plist (XML) at its top, the
// resources beside it.
class Bundle
{
public:
    static constexpr const char* kInfoPlistName = "Info.plist";

    // Opens the folder and reads its Info.plist, which must hold a dictionary. False with one
    // line naming the file (and the line, for malformed XML).
    static bool open(const std::string& path, Bundle& out, std::string& error);

    // The application's bundle, or null before the shell installed one.
    static const Bundle* main();
    // The caller keeps the bundle alive while it is installed; null uninstalls.
    static void setMain(const Bundle* bundle);

    const std::string& bundlePath() const { return path_; }
    // On iOS the resources sit in the bundle folder itself.
    const std::string& resourcePath() const { return path_; }
    const PropertyList& infoDictionary() const { return info_; }
    // The Info.plist value, or null.
    const PropertyList* objectForInfoDictionaryKey(const std::string& key) const { return info_.find(key); }
    // A string value of Info.plist, or the fallback.
    std::string infoString(const std::string& key, const std::string& fallback = std::string()) const;
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    // pathForResource:ofType: at the top of the resources; empty when the file does not exist.
    std::string pathForResource(const std::string& name, const std::string& type) const;

private:
    std::string path_;
    PropertyList info_;
};

} // namespace platform::ns
