#include "platform/ios/shell/RuntimeSecurityHost.h"

#include "player/core/NetworkServices.h"

#include "platform/host/foundation/FileManager.h"

#include <cctype>
#include <vector>

namespace platform {

namespace {

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string encodePath(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else
            out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

} // namespace

std::string RuntimeSecurityHost::applicationUrl(const std::string& fileName)
{
    return "app:/" + encodePath(fileName);
}

bool RuntimeSecurityHost::matchesAppScheme(const std::string& url)
{
    return startsWithIgnoringCase(url, "app:/") || startsWithIgnoringCase(url, "app-storage:/");
}

std::optional<std::string> RuntimeSecurityHost::normalisedPath(const std::string& pathAfterScheme)
{
    std::string decoded;
    for (size_t i = 0; i < pathAfterScheme.size(); ++i) {
        char c = pathAfterScheme[i];
        if (c == '%' && i + 2 < pathAfterScheme.size() && hexValue(pathAfterScheme[i + 1]) >= 0 &&
            hexValue(pathAfterScheme[i + 2]) >= 0) {
            c = char(hexValue(pathAfterScheme[i + 1]) * 16 + hexValue(pathAfterScheme[i + 2]));
            i += 2;
            if (c == '\0')
                return std::nullopt;
        }
        decoded += c;
    }
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= decoded.size()) {
        size_t end = decoded.find('/', at);
        if (end == std::string::npos)
            end = decoded.size();
        std::string part = decoded.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    if (path.empty() || (decoded.size() > 1 && decoded.back() == '/'))
        path += "/";
    return path;
}

std::optional<std::string> RuntimeSecurityHost::resolveURL(const std::string& relative, const std::string& base) const
{
    if (!matchesAppScheme(base) || relative.find(':') != std::string::npos)
        return std::nullopt;
    std::string prefix = relative.compare(0, 1, "/") == 0 ? base.substr(0, base.find(':') + 1)
                                                          : base.substr(0, base.rfind('/') + 1);
    std::string text = prefix + relative;
    size_t question = text.find('?');
    std::string withoutQuery = text.substr(0, question);
    size_t colon = withoutQuery.find(':');
    std::optional<std::string> path = normalisedPath(withoutQuery.substr(colon + 1));
    if (!path)
        return std::nullopt;
    std::string resolved = withoutQuery.substr(0, colon + 1) + encodePath(*path);
    size_t relativeQuery = relative.find('?');
    if (relativeQuery != std::string::npos)
        resolved += relative.substr(relativeQuery);
    return resolved;
}

std::optional<std::string> RuntimeSecurityHost::appURLToFileURL(const std::string& url) const
{
    if (!matchesAppScheme(url))
        return std::nullopt;
    size_t colon = url.find(':');
    std::string root = colon == 3 ? applicationDirectory_ : storageDirectory_;
    std::string path = url.substr(colon + 1);
    path = path.substr(0, path.find_first_of("?#"));
    std::optional<std::string> normalised = normalisedPath(path);
    if (!normalised || root.empty())
        return std::nullopt;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return "file://" + encodePath(root + *normalised);
}

std::optional<std::string> RuntimeSecurityHost::checkPermission(const std::string& permission,
                                                                const SecurityContextInfo& context) const
{
    if (context.sandboxType == "runtime")
        return std::nullopt;
    if (context.sandboxType == "application") {
        static const char* const granted[] = {"file", "fileRead", "fileWrite", "fileAppstore", "filePathAccess",
                                              "fileTemp", "httpAll", "html", "window", "screen"};
        for (const char* name : granted) {
            if (permission == name)
                return std::nullopt;
        }
    }
    if (grant_ && applicationDomain_ && context.securityDomain == applicationDomain_)
        return std::nullopt;
    return permission;
}

std::optional<std::string> RuntimeSecurityHost::checkPermission(const std::string& permission, player::SecurityContext* context)
{
    static const char* const kSandboxNames[] = {"remote", "localWithFile", "localWithNetwork", "localTrusted", "runtime", "application"};
    SecurityContextInfo info;
    info.sandboxType = kSandboxNames[size_t(context ? context->sandboxType() : player::SandboxType::application)];
    info.securityDomain = context;
    return checkPermission(permission, info);
}

std::optional<std::string> RuntimeSecurityHost::startAtLoginKey(const std::string& applicationId,
                                                                const std::string& publisherId, bool* idsValid)
{
    bool valid = !applicationId.empty() && applicationId.size() <= 212;
    for (char c : applicationId)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-');
    if (!publisherId.empty()) {
        valid = valid && publisherId.size() == 42 && publisherId.compare(40, 2, ".1") == 0;
        for (size_t i = 0; valid && i < 40; ++i)
            valid = std::isxdigit(static_cast<unsigned char>(publisherId[i])) != 0;
    }
    if (idsValid)
        *idsValid = valid;
    return std::nullopt;
}

std::string RuntimeSecurityHost::runtimeStoragePath()
{
    std::string path = ns::FileManager::searchPath(ns::SearchPathDirectory::applicationSupport) + "/Quorvel";
    ns::FileManager::createDirectory(path, nullptr);
    path += "/Tarnyx";
    ns::FileManager::createDirectory(path, nullptr);
    return path;
}

} // namespace platform
