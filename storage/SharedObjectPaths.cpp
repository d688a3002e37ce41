#include "storage/SharedObjectPaths.h"

#include "storage/AsciiCase.h"
#include "storage/SharedObjectFile.h"
#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

#include "net/security/UrlResolution.h"

#include <cstdio>

namespace storage {

namespace {

// The length of a leading bracketed IPv6 address, 0 when there is none.
size_t bracketedAddressLength(std::string_view text)
{
    if (text.empty() || text[0] != '[')
        return 0;
    size_t close = text.find(']');
    if (close == std::string_view::npos || text.substr(1, close - 1).find(':') == std::string_view::npos)
        return 0;
    return close + 1;
}

struct ParsedUrl
{
    std::string scheme;
    std::string host;
    std::string path;
};

// Just enough URL syntax for storage: scheme, host and path, the query and fragment cut off.
ParsedUrl parseUrl(std::string_view text)
{
    ParsedUrl url;
    size_t cut = text.find_first_of("?#");
    if (cut != std::string_view::npos)
        text = text.substr(0, cut);
    size_t colon = text.find(':');
    bool hasScheme = colon != std::string_view::npos && colon > 0 && text.substr(0, colon).find('/') == std::string_view::npos;
    if (hasScheme) {
        for (char c : text.substr(0, colon))
            url.scheme += lowerAscii(c);
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        size_t slash = text.find('/');
        std::string_view authority = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos)
            authority.remove_prefix(at + 1);
        size_t port = authority.rfind(':');
        if (port != std::string_view::npos && authority.find(']', port) == std::string_view::npos)
            authority = authority.substr(0, port);
        for (char c : authority)
            url.host += lowerAscii(c);
    }
    url.path = text;
    if (url.path.empty() || url.path[0] != '/')
        url.path.insert(0, "/");
    return url;
}

// Appends with one '/' between and at most two leading '/' of the component dropped.
void appendComponent(std::string& path, std::string_view component)
{
    for (int i = 0; i < 2 && component.starts_with('/'); ++i)
        component.remove_prefix(1);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += component;
}

bool isPathPrefix(std::string_view prefix, std::string_view text)
{
    auto framed = [](std::string_view part) {
        std::string out(part);
        if (out.empty() || out.front() != '/')
            out.insert(0, "/");
        if (out.back() != '/')
            out += '/';
        return out;
    };
    return startsWithIgnoringAsciiCase(framed(text), framed(prefix));
}

std::string domainOf(const ParsedUrl& url, bool exactHost)
{
    std::string host = url.host;
    size_t address = bracketedAddressLength(host);
    if (address) {
        for (char& c : host)
            c = c == ':' ? '_' : c;
        return host;
    }
    if (!exactHost) {
        bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
        size_t last = host.rfind('.');
        size_t second = last == std::string::npos || last == 0 ? std::string::npos : host.rfind('.', last - 1);
        if (!numeric && second != std::string::npos)
            host.erase(0, second + 1);
    }
    return host == "localhost" ? "#localhost" : host;
}

const char* extensionFor(bool remote, bool secure)
{
    if (remote)
        return secure ? ".ssr" : ".sor";
    return secure ? ".ssl" : ".sol";
}

std::string hex8(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

} // namespace

bool isValidSharedObjectName(std::string_view name)
{
    if (name.empty())
        return false;
    std::string_view rest = name.substr(bracketedAddressLength(name));
    for (char c : rest) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("~&\\;:\"',<>? #").find(c) != std::string_view::npos)
            return false;
    }
    if (name.find("//") != std::string_view::npos || name.starts_with("../"))
        return false;
    return name.find("/../") == std::string_view::npos;
}

bool isValidRemoteSharedObjectUri(std::string_view uri)
{
    std::string reduced = reduceRemoteSharedObjectUri(uri);
    ParsedUrl url = parseUrl(reduced);
    // The peer-to-peer transport's scheme is of the family too: its server keeps shared objects.
    if (reduced.empty() || (!url.scheme.starts_with("rtmp") && url.scheme != "rtmfp"))
        return false;
    return isValidSharedObjectName(std::string_view(url.path).substr(1));
}

std::string escapeSharedObjectName(std::string_view name)
{
    std::string out(name);
    size_t address = bracketedAddressLength(out);
    for (size_t i = 0; i < address; ++i) {
        if (out[i] == ':')
            out[i] = '_';
    }
    size_t skip = 0;
    while (skip < out.size()) {
        if (out[skip] == '/')
            ++skip;
        else if (out.compare(skip, 2, "./") == 0)
            skip += 2;
        else
            break;
    }
    out.erase(0, skip);
    if (out.find('/') != std::string::npos)
        out.insert(0, "#");
    return out;
}

std::string escapeSharedObjectComponents(std::string_view path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        out += digits[byte >> 4];
        out += '#';
        out += digits[byte & 15];
    }
    return out;
}

std::string shortenSharedObjectComponents(std::string_view path)
{
    std::string reversed;
    reversed.reserve(path.size() + path.size() / 15);
    int count = 0;
    for (size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == '/') {
            count = 0;
        } else if (count >= 31) {
            reversed += "/#";
            count = 2;
        } else {
            ++count;
        }
        reversed += c;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string sharedObjectHashName(std::string_view longRelativePath)
{
    uint32_t h5 = 0;
    uint32_t h6 = 0;
    for (char c : longRelativePath) {
        uint32_t byte = static_cast<unsigned char>(lowerAscii(c));
        h5 = ((h5 << 5) | (h5 >> 27)) + byte;
        h6 = ((h6 << 6) | (h6 >> 26)) + byte;
    }
    return "##" + hex8(h5) + hex8(h6);
}

std::string reduceRemoteSharedObjectUri(std::string_view uri)
{
    std::string_view found;
    size_t from = 0;
    while (true) {
        size_t start = uri.find("rtmp", from);
        if (start == std::string_view::npos)
            break;
        size_t at = start + 4;
        if (at < uri.size() && (uri[at] == 's' || uri[at] == 't'))
            ++at;
        if (uri.substr(at, 3) != "://") {
            if (!found.empty())
                break;
            from = start + 4;
            continue;
        }
        size_t query = uri.find('?', at);
        found = uri.substr(start, query == std::string_view::npos ? std::string_view::npos : query - start);
        if (query == std::string_view::npos)
            break;
        from = query + 1;
        if (uri.substr(from, 4) != "rtmp")
            break;
    }
    return std::string(found.empty() ? uri : found);
}

bool buildSharedObjectPaths(const SharedObjectRequest& request, SharedObjectList& list, SharedObjectPaths& paths)
{
    const SharedObjectOrigin* origin = request.origin;
    bool override = !request.overrideUrl.empty() || !origin;
    std::string movieText;
    int localKind = 0;
    if (override) {
        movieText = request.overrideUrl;
        if (movieText.starts_with("file://")) {
            localKind = movieText == "file:///local" ? 1 : movieText == "file:///localWithNet" ? 2 : 0;
            movieText = "file:///";
        }
    } else {
        movieText = origin->url;
        if (origin->sandbox == SharedObjectOrigin::Sandbox::localWithNetwork)
            localKind = 2;
    }
    ParsedUrl movie = parseUrl(movieText);

    bool remote = !request.remoteUri.empty();
    ParsedUrl remoteUrl;
    if (remote) {
        std::string reduced = reduceRemoteSharedObjectUri(request.remoteUri);
        if (!isValidRemoteSharedObjectUri(reduced))
            return false;
        remoteUrl = parseUrl(reduced);
    }

    paths = SharedObjectPaths{};
    paths.registryKey = "/";
    const SharedObjectSandbox* sandbox = origin ? origin->applicationSandbox : nullptr;
    std::string legacyRoot;
    std::string storeRoot;
    if (request.persistent) {
        if (sandbox) {
            legacyRoot = storeRoot = list.sandboxRoot(*sandbox);
        } else {
            legacyRoot = list.root(SharedObjectList::RootKind::legacy);
            storeRoot = list.root(SharedObjectList::RootKind::store);
        }
        if (legacyRoot.empty() || storeRoot.empty())
            return false;
    }

    bool fileUrl = movie.scheme == "file" || movie.scheme == "app-storage";
    std::string domain;
    if (sandbox) {
        domain = "#SharedObjects";
        appendComponent(paths.registryKey, "#appid/" + (sandbox->keyNamesApplication ? sandbox->applicationId : std::string()));
    } else if (fileUrl) {
        domain = localKind == 2 ? "#localWithNet" : "localhost";
    } else {
        domain = domainOf(movie, override || (origin && origin->exactDomain));
    }
    if (origin && !origin->trusted && startsWithIgnoringAsciiCase(movie.path, "/skellanplayer/")
        && equalsIgnoringAsciiCase(domainOf(movie, false), list.vendorDomain()))
        return false;
    if (!sandbox)
        appendComponent(paths.registryKey, domain);
    std::string relative = domain;
    std::string domainPart = relative;

    if (!isValidSharedObjectName(request.name))
        return false;
    std::string escapedName = escapeSharedObjectName(request.name);
    appendComponent(paths.registryKey, escapedName);

    std::string pathPart;
    std::string keyPath;
    ParsedUrl local = request.hasLocalPath ? parseUrl(request.localPath) : ParsedUrl{};
    if (fileUrl) {
        std::string_view whole = movie.path;
        for (int i = 0; i < 2 && whole.starts_with('/'); ++i)
            whole.remove_prefix(1);
        size_t volumeEnd = whole.find('/');
        pathPart = volumeEnd == std::string_view::npos ? std::string() : std::string(whole.substr(volumeEnd + 1));
        keyPath = pathPart;
        if (request.hasLocalPath) {
            if (isPathPrefix(local.path, pathPart)) {
                pathPart = local.path;
                keyPath = local.path;
            } else if (!isPathPrefix(local.path, movie.path)) {
                return false;
            }
        }
    } else {
        pathPart = movie.path;
        keyPath = pathPart;
        if (request.hasLocalPath) {
            if (!isPathPrefix(local.path, movie.path))
                return false;
            pathPart = local.path;
            keyPath = local.path;
        }
    }
    appendComponent(relative, pathPart);
    appendComponent(paths.registryKey, remote ? std::string_view(remoteUrl.path) : std::string_view(keyPath));
    if (remote)
        appendComponent(relative, remoteUrl.path);
    appendComponent(relative, escapedName);
    relative += extensionFor(remote, request.secure);

    if (net::climbsAboveRoot(relative, true))
        return false;
    paths.longRelativePath = relative;

    if (request.persistent) {
        paths.oldFilePath = legacyRoot;
        appendComponent(paths.oldFilePath, relative);
        std::string shortDomain = shortenSharedObjectComponents(escapeSharedObjectComponents(domainPart));
        std::string shortRelative = shortenSharedObjectComponents(escapeSharedObjectComponents(relative));
        paths.legacyDomainDir = legacyRoot;
        appendComponent(paths.legacyDomainDir, shortDomain);
        paths.domainDir = storeRoot;
        appendComponent(paths.domainDir, shortDomain);
        paths.legacyFilePath = legacyRoot;
        appendComponent(paths.legacyFilePath, shortRelative);
        paths.filePath = storeRoot;
        appendComponent(paths.filePath, shortRelative);

        SharedObjectFileSystem& files = list.fileSystem();
        // Before the files are looked for: an object kept by an older runtime is read through
        // the link in place, never moved onto itself.
        files.linkLegacyMovieDirectory(paths.filePath);
        if (paths.filePath.size() < kLongSharedObjectPath) {
            paths.longRelativePath.clear();
            if (files.exists(paths.filePath))
                paths.readPath = paths.filePath;
            else if (files.exists(paths.legacyFilePath))
                paths.readPath = paths.legacyFilePath;
        } else {
            std::string hashName = sharedObjectHashName(paths.longRelativePath);
            const char* extension = extensionFor(remote, request.secure);
            uint32_t largest = 0;
            std::string found;
            if (findHashedSharedObjectFile(files, paths.domainDir, hashName, extension, paths.longRelativePath, found,
                                           largest)) {
                paths.filePath = paths.readPath = found;
            } else {
                bool legacyLong = paths.legacyFilePath.size() >= kLongSharedObjectPath;
                if (legacyLong && findHashedSharedObjectFile(files, paths.legacyDomainDir, hashName, extension,
                                                             paths.longRelativePath, found, largest))
                    paths.readPath = found;
                else if (!legacyLong && files.exists(paths.legacyFilePath))
                    paths.readPath = paths.legacyFilePath;
                paths.filePath = paths.domainDir;
                appendComponent(paths.filePath, hashName);
                appendComponent(paths.filePath, hex8(largest + 1) + extension);
                if (paths.readPath.empty() && files.exists(paths.filePath))
                    paths.readPath = paths.filePath;
            }
        }
    } else {
        paths.longRelativePath.clear();
    }

    if (!origin || origin->trusted)
        return true;
    std::string_view key = paths.registryKey;
    while (key.starts_with('/'))
        key.remove_prefix(1);
    if (!list.vendorDomain().empty() && startsWithIgnoringAsciiCase(key, list.vendorDomain())) {
        std::string lowered;
        for (char c : key)
            lowered += lowerAscii(c);
        if (lowered.find("skellanplayer") != std::string::npos)
            return false;
    }
    return true;
}

} // namespace storage
