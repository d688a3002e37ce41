#include "platform/ios/shell/TarnyxBundle.h"

#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/FileManager.h"
#include "platform/host/foundation/StringsFile.h"
#include "platform/host/foundation/UserDefaults.h"

#include <cctype>

namespace platform {

namespace {

bool isScriptLanguage(const std::string& language)
{
    static const char* const languages[] = {"az", "bs", "ha", "iu", "sr", "tg", "uz", "zh"};
    for (const char* name : languages) {
        if (language == name)
            return true;
    }
    return false;
}

bool allLetters(const std::string& text)
{
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    }
    return !text.empty();
}

} // namespace

std::string TarnyxBundle::defaultBundlePath()
{
    const ns::Bundle* bundle = ns::Bundle::main();
    std::string path = bundle ? bundle->bundlePath() : std::string(".");
    return path + "/Frameworks/Tarnyx.framework/Versions/1.0";
}

TarnyxBundle TarnyxBundle::tarnyxbundle()
{
    return TarnyxBundle(defaultBundlePath() + "/Resources");
}

std::vector<std::string> TarnyxBundle::preferredLanguages()
{
    std::vector<std::string> entries;
    for (const std::string& item : ns::UserDefaults::standard().stringArrayForKey(ns::UserDefaults::kLanguagesKey)) {
        size_t at = 0;
        while (at <= item.size()) {
            size_t end = item.find(';', at);
            if (end == std::string::npos)
                end = item.size();
            if (end > at)
                entries.push_back(item.substr(at, end - at));
            at = end + 1;
        }
    }
    return entries;
}

std::string TarnyxBundle::languageFolder(const std::string& entry)
{
    std::string language;
    std::string script;
    size_t at = 0;
    int index = 0;
    while (at <= entry.size()) {
        size_t end = entry.find_first_of("-_", at);
        if (end == std::string::npos)
            end = entry.size();
        std::string part = entry.substr(at, end - at);
        if (index == 0)
            language = part;
        else if (index == 1 && part.size() == 4 && allLetters(part))
            script = part;
        ++index;
        at = end + 1;
    }
    if (language.size() < 2 || language.size() > 3 || !allLetters(language))
        return std::string();
    for (char& c : language)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (isScriptLanguage(language) && !script.empty())
        language += "_" + script;
    return language;
}

std::string TarnyxBundle::pathForLocalizedResource(const std::string& name) const
{
    std::string direct = resourcePath_ + "/" + name;
    if (ns::FileManager::fileExists(direct))
        return direct;
    for (const std::string& entry : preferredLanguages()) {
        std::string folder = languageFolder(entry);
        if (folder.empty())
            continue;
        std::string candidate = resourcePath_ + "/" + folder + ".lproj/" + name;
        if (ns::FileManager::fileExists(candidate))
            return candidate;
    }
    std::string english = resourcePath_ + "/en.lproj/" + name;
    return ns::FileManager::fileExists(english) ? english : std::string();
}

std::string TarnyxBundle::pathForResource(const std::string& name, const std::string& type) const
{
    return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

std::string TarnyxBundle::localizedStringForKey(const std::string& key, const std::string& value, const std::string& table)
{
    std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    auto cached = tables_.find(file);
    if (cached == tables_.end()) {
        std::string path = pathForLocalizedResource(file);
        std::map<std::string, std::string> entries;
        std::string error;
        if (!path.empty()) {
            ++tableReads_;
            if (ns::StringsFile::load(path, entries, error))
                cached = tables_.emplace(file, std::move(entries)).first;
        }
    }
    if (cached != tables_.end()) {
        auto found = cached->second.find(key);
        if (found != cached->second.end())
            return found->second;
    }
    return value.empty() ? key : value;
}

} // namespace platform
