#include "net/security/UrlResolution.h"

#include "net/security/IpAddress.h"
#include "net/text/AsciiText.h"
#include "net/text/TextConversions.h"

#include <cstring>

namespace net {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }
bool isUrlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Removes the wrapper schemes in front of a URL; answers whether a "blob:" was among them.
const char* stripWrapperPrefixes(const char* text, bool& blobRemoved)
{
    blobRemoved = false;
    for (bool removed = true; removed;) {
        removed = false;
        for (const char* prefix : {"pcast:", "feed:", "jar:"}) {
            if (const char* rest = skipPrefixNoCase(text, prefix)) {
                text = rest;
                removed = true;
            }
        }
        if (const char* rest = skipPrefixNoCase(text, "blob:")) {
            text = rest;
            blobRemoved = removed = true;
        }
    }
    return text;
}

const char* skipTwoSlashes(const char* text)
{
    for (int i = 0; i < 2 && *text == '/'; ++i)
        ++text;
    return text;
}

void decodeFilePath(const char* text, std::string& path)
{
    bool barSeen = false;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '|' && !barSeen) {
            barSeen = true;
            path += ':';
        } else if (c == '%') {
            int high = hexDigitValue(p[1]);
            int low = high < 0 ? -1 : hexDigitValue(p[2]);
            if (low < 0)
                return;
            path += char(high << 4 | low);
            p += 2;
        } else {
            path += c == '/' ? ':' : c;
        }
    }
}

void classifyFile(UrlResolution& record, const char* rest)
{
    record.kind = UrlResolution::file;
    const char* p = rest;
    bool authority = true;
    bool bracketed = *p == '[';
    bool inBracket = bracketed;
    for (; *p && *p != '/'; ++p) {
        if (inBracket) {
            inBracket = *p != ']';
            continue;
        }
        if (*p == ':' || *p == '\\' || *p == '|') {
            authority = false;
            break;
        }
    }
    if (authority && bracketed && (p == rest || p[-1] != ']'))
        authority = false;
    const char* start = rest;
    if (authority) {
        start = p;
        if (*start == '/' && start[1] != '/')
            ++start;
    }
    decodeFilePath(start, record.path);
}

// A path of two slashes and a dotted or numeric host names a file share, unless that host is a
// private address.
void classifyFileShare(UrlResolution& record)
{
    const std::string& path = record.path;
    if (path.size() < 2 || !isSlash(path[0]) || !isSlash(path[1]) || record.kind == UrlResolution::network)
        return;
    size_t start = 0;
    while (start < path.size() && isSlash(path[start]))
        ++start;
    size_t end = start;
    while (end < path.size() && !isSlash(path[end]))
        ++end;
    std::string segment = path.substr(start, end - start);
    bool dotted = segment.find('.') != std::string::npos;
    bool numeric = !segment.empty() && segment.find_first_not_of("0123456789") == std::string::npos;
    if (!dotted && !numeric)
        return;
    IpAddress address;
    if (address.parse(segment, true) && address.isPrivate())
        return;
    record.kind = UrlResolution::fileShare;
    record.host = segment;
    record.path = path.substr(end);
}

} // namespace

void UrlResolution::set(std::string_view text, const UrlResolution* base, bool resolve)
{
    int32_t baseKind = base ? base->kind : file;
    std::string resolved = base && resolve ? resolveRelativeUrl(base->url, text, base->isHierarchical()) : std::string(text);
    clear();
    kind = baseKind;
    url = std::move(resolved);
    normalizeIpHosts(url);
    classify();
    if (port >= kPortOutOfRange || authorityPort >= kPortOutOfRange)
        clear();
}

void UrlResolution::setFromPath(std::string_view text, bool utf8, bool keepQueryCharacters)
{
    clear();
    url = pathToFileUrl(text, utf8, keepQueryCharacters);
    classify();
}

void UrlResolution::classify()
{
    host.clear();
    authorityHost.clear();
    path.clear();
    port = 80;
    authorityPort = 80;
    bool blob = false;
    const char* text = stripWrapperPrefixes(url.c_str(), blob);
    if (const char* rest = skipPrefixNoCase(text, "file://")) {
        classifyFile(*this, rest);
        classifyFileShare(*this);
        return;
    }
    const char* spaced = text;
    while (isUrlSpace(*spaced))
        ++spaced;
    const char* authority = nullptr;
    bool userInformation = false;
    const char* rest = nullptr;
    if ((rest = skipPrefixNoCase(spaced, "http:")) || (blob && (rest = skipPrefixNoCase(spaced, "http%3a")))) {
        kind = network;
        authority = skipTwoSlashes(rest);
        userInformation = true;
    } else if ((rest = skipPrefixNoCase(spaced, "https:")) || (blob && (rest = skipPrefixNoCase(spaced, "https%3a")))) {
        kind = network;
        port = 443;
        authority = skipTwoSlashes(rest);
        userInformation = true;
    } else if ((rest = skipPrefixNoCase(spaced, "rtmp:")) || (rest = skipPrefixNoCase(spaced, "rtmpt:"))
               || (rest = skipPrefixNoCase(spaced, "rtmps:")) || (rest = skipPrefixNoCase(spaced, "rtmfp:"))) {
        kind = rtmp;
        port = authorityPort = -1;
        authority = skipTwoSlashes(rest);
    } else if ((rest = skipPrefixNoCase(text, "app:/")) || (rest = skipPrefixNoCase(text, "app-storage:/"))) {
        kind = beginsNoCase(text, "app:") ? app : appStorage;
        port = -1;
        if (*rest != '/') {
            path = rest;
            return;
        }
        std::string readHost;
        int32_t readPort = -1;
        const char* after = parseHostAndPort(rest + 1, readHost, readPort);
        if (!readHost.empty() && readHost != "localhost")
            path = rest + 1;
        else if (after)
            path = *after == '/' ? after + 1 : after;
        return;
    } else if ((rest = skipPrefixNoCase(text, "ad://"))) {
        kind = ad;
        port = -1;
        authority = rest;
    } else if ((rest = skipPrefixNoCase(spaced, "ftp:"))) {
        kind = ftp;
        authority = skipTwoSlashes(rest);
        userInformation = true;
    } else {
        path = text;
        classifyFileShare(*this);
        return;
    }
    if (userInformation)
        parseAuthority(authority, authorityHost, authorityPort);
    int32_t writtenPort = -1;
    const char* after = parseHostAndPort(authority, host, writtenPort);
    if (writtenPort >= 0)
        port = writtenPort;
    path = after ? after : authority;
    classifyFileShare(*this);
}

int32_t UrlResolution::hostPort() const
{
    if (kind != network && kind != ftp)
        return port;
    if (authorityPort >= 0)
        return authorityPort;
    bool blob = false;
    const char* text = stripWrapperPrefixes(url.c_str(), blob);
    while (isUrlSpace(*text))
        ++text;
    return skipPrefixNoCase(text, "https:") || (blob && skipPrefixNoCase(text, "https%3a")) ? 443 : 80;
}

bool UrlResolution::isHierarchical() const
{
    // Package URLs hold a path right after the scheme, so relative loads join under it.
    if (kind == app || kind == appStorage)
        return true;
    if (kind != file)
        return !host.empty();
    return beginsNoCase(url, "file://") || (url.size() >= 2 && url[0] == '\\' && url[1] == '\\')
           || (url.size() >= 2 && isAsciiLetter(url[0]) && (url[1] == ':' || url[1] == '|'));
}

bool UrlResolution::rootUrl(UrlResolution& out) const
{
    if (kind != network)
        return false;
    size_t at = 0;
    while (at < url.size() && (isAsciiLetter(url[at]) || isAsciiDigit(url[at])))
        ++at;
    if (!at || url.compare(at, 3, "://") != 0)
        return false;
    size_t authority = at + 3;
    size_t end = url.find_first_of("/?#", authority);
    if (end == std::string::npos)
        end = url.size();
    if (end == authority)
        return false;
    out.set(url.substr(0, end) + "/");
    return true;
}

void UrlResolution::convertTextsToUtf8(bool mark)
{
    for (std::string* text : {&url, &host, &path}) {
        std::string converted = convertToUtf8(*text, systemCodePage, 0);
        if (converted != *text && !converted.empty()) {
            *text = std::move(converted);
            convertedFromCodePage = convertedFromCodePage || mark;
        }
    }
}

void UrlResolution::convertTextsToCodePage(bool mark)
{
    for (std::string* text : {&url, &host, &path}) {
        std::string converted = convertUtf8ToCodePage(*text, 0);
        if (converted != *text && !converted.empty()) {
            *text = std::move(converted);
            convertedFromCodePage = convertedFromCodePage || mark;
        }
    }
}

std::string resolveRelativeUrl(std::string_view base, std::string_view relative, bool hierarchical)
{
    if (relative.size() >= 2 && isSlash(relative[0]) && isSlash(relative[1]) && !beginsNoCase(base, "file:")) {
        size_t at = 0;
        while (at < base.size() && (isAsciiLetter(base[at]) || isAsciiDigit(base[at]) || base[at] == '+' || base[at] == '-' || base[at] == '.'))
            ++at;
        if (at && at < base.size() && base[at] == ':')
            return std::string(base.substr(0, at + 1)) + std::string(relative);
    }
    size_t colon = relative.find(':');
    if ((relative.size() >= 2 && relative[0] == '\\' && relative[1] == '\\')
        || (colon != std::string_view::npos && colon < relative.find_first_of("/?")))
        return std::string(relative);
    std::string copy(base);
    size_t root = 0;
    // Package URLs have no authority: their path starts right after the scheme.
    if (const char* package = beginsNoCase(copy, "app:/") ? "app:/" : beginsNoCase(copy, "app-storage:/") ? "app-storage:/" : nullptr;
        package && copy.find("//") == std::string::npos) {
        root = std::strlen(package);
    } else if (size_t authority = copy.find("//"); authority != std::string::npos) {
        size_t slash = copy.find('/', authority + 2);
        if (slash == std::string::npos) {
            copy += '/';
            slash = copy.size() - 1;
        }
        root = slash + 1;
    }
    if (!relative.empty() && relative[0] == '/') {
        copy.resize(root);
        if (root)
            relative.remove_prefix(1);
    } else {
        if (size_t query = copy.find('?'); query != std::string::npos)
            copy.resize(query);
        if (hierarchical) {
            auto cutLastSegment = [&] {
                size_t slash = copy.rfind('/');
                copy.resize(slash == std::string::npos || slash < root ? root : slash + 1);
            };
            cutLastSegment();
            while (relative.substr(0, 3) == "../") {
                relative.remove_prefix(3);
                if (copy.size() > root) {
                    copy.pop_back();
                    cutLastSegment();
                }
            }
        } else if (!copy.empty() && !relative.empty() && copy.back() != '/' && relative.back() != '/') {
            copy += '/';
        }
    }
    copy += relative;
    return copy;
}

bool normalizeIpHosts(std::string& url)
{
    for (const char* prefix : {"http://", "https://", "ftp://", "xmlsocket://"}) {
        if (!beginsNoCase(url, prefix))
            continue;
        size_t length = std::strlen(prefix);
        std::string host;
        int32_t port = -1;
        const char* after = parseHostAndPort(url.c_str() + length, host, port);
        IpAddress address;
        if (!after || port >= kPortOutOfRange || !address.parse(host, true))
            return false;
        std::string rewritten;
        for (size_t i = 0; i < length; ++i)
            rewritten += lowerAscii(url[i]);
        rewritten += address.toString();
        if (port >= 0)
            rewritten += ":" + std::to_string(port);
        rewritten += after;
        url = std::move(rewritten);
        return true;
    }
    return false;
}

const char* parseHostAndPort(const char* text, std::string& host, int32_t& port)
{
    port = -1;
    host.clear();
    const char* p = text;
    if (*p == '[') {
        p = std::strchr(p, ']');
        if (!p)
            return nullptr;
    }
    p += std::strcspn(p, ":/");
    host.assign(text, size_t(p - text));
    if (*p != ':')
        return p;
    ++p;
    int32_t value = 0;
    for (; isAsciiDigit(*p); ++p)
        value = value >= kPortOutOfRange ? kPortOutOfRange : value * 10 + (*p - '0');
    port = value > kPortOutOfRange ? kPortOutOfRange : value;
    return p;
}

const char* parseAuthority(const char* text, std::string& host, int32_t& port)
{
    const char* at = std::strchr(text, '@');
    if (at && at[1]) {
        size_t offset = size_t(at - text);
        std::string_view view(text);
        size_t query = view.find('?');
        if (offset < view.find('/') && offset < view.find('#') && (query == std::string_view::npos || query > offset))
            text = at + 1;
    }
    return parseHostAndPort(text, host, port);
}

std::string pathToFileUrl(std::string_view path, bool utf8, bool keepQueryCharacters)
{
    static const char* const kUrlPrefixes[] = {"app:/", "http://", "https://", "ftp://", "file://", "mk:@MSITStore:", "Ms-its:",
                                               "mhtml:", "wmhtml:", "vnd.ms.wmhtml:", "etc:", "ms-help:", "hcp:", "msencdata:"};
    for (const char* prefix : kUrlPrefixes)
        if (beginsNoCase(path, prefix))
            return std::string(path);
    if (path.find(':') == std::string_view::npos && (path.empty() || path[0] != '\\'))
        return "file://" + std::string(path);
    std::string out = "file:///";
    size_t at = 0;
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        size_t end = path.find_first_of("/\\", 2);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view server = path.substr(2, end - 2);
        uint8_t bytes[16];
        if (server.size() > 2 && server.front() == '[' && server.back() == ']' && parseIpv6(server.substr(1, server.size() - 2), bytes))
            out += server;
        at = end;
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (; at < path.size(); ++at) {
        unsigned char c = uint8_t(path[at]);
        if (utf8 && c >= 0xC0) {
            size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            out.append(path.substr(at, length));
            at += std::min(length, path.size() - at) - 1;
        } else if (c == ':') {
            out += '/';
        } else if (isAsciiLetter(char(c)) || isAsciiDigit(char(c)) || c == '.' || c >= 0x80
                   || (keepQueryCharacters && (c == '?' || c == '=' || c == '&'))) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string stripDefaultPort(std::string_view url)
{
    UrlResolution record;
    record.set(url);
    bool http = beginsNoCase(url, "http:") && record.port == 80 && url.find(":80") != std::string_view::npos;
    bool https = beginsNoCase(url, "https:") && record.port == 443 && url.find(":443") != std::string_view::npos;
    if (!http && !https)
        return std::string(url);
    return (http ? "http://" : "https://") + record.host + record.path;
}

bool hasUnbracketedColon(std::string_view text)
{
    size_t colon = text.find(':');
    return colon != std::string_view::npos && text.substr(0, colon).find('[') == std::string_view::npos;
}

void bareDomainToUrl(std::string& text)
{
    if (hasUnbracketedColon(text))
        return;
    IpAddress address;
    if (address.parse(text, false) || address.parse(text, true))
        text = "http://" + address.toString();
    else
        text = "http://" + text;
}

bool hasNonAsciiBeforeQuery(std::string_view text)
{
    for (char c : text.substr(0, text.find('?')))
        if (uint8_t(c) >= 0x80)
            return true;
    return false;
}

std::string trimAndEscapeSpaces(std::string_view text)
{
    while (!text.empty() && isUrlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isUrlSpace(text.back()))
        text.remove_suffix(1);
    std::string out;
    for (char c : text)
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

bool urlToNativePath(const char* url, std::string& out, bool lowerCase, bool decodeEscapes)
{
    out.clear();
    if (!url || !*url)
        return false;
    std::string copy(url);
    if (lowerCase)
        for (char& c : copy)
            c = lowerAscii(c);
    if (const char* rest = skipPrefixNoCase(copy.c_str(), "file://")) {
        const char* slash = std::strchr(rest, '/');
        std::string_view native = slash ? slash : "";
        for (size_t i = 0; i < native.size(); ++i) {
            int high = decodeEscapes && native[i] == '%' && i + 2 < native.size() ? hexDigitValue(native[i + 1]) : -1;
            int low = high < 0 ? -1 : hexDigitValue(native[i + 2]);
            if (low >= 0) {
                out += char(high << 4 | low);
                i += 2;
            } else {
                out += native[i];
            }
        }
    } else {
        // No file manager maps other schemes to files here: the URL text stands for itself.
        out = copy;
    }
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return true;
}

std::string_view urlPathOf(std::string_view url)
{
    const size_t scheme = url.find(':');
    if (scheme == std::string_view::npos)
        return url;
    std::string_view rest = url.substr(scheme + 1);
    if (rest.substr(0, 2) == "//") {
        const size_t slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return rest.substr(0, rest.find_first_of("?#"));
}

bool climbsAboveRoot(std::string_view path, bool strict)
{
    std::optional<std::u16string> units = utf8ToUtf16(path);
    std::string text = units ? utf16ToUtf8(*units, false).value_or(std::string()) : std::string(path);
    size_t at = 0;
    int levels = 0;
    while (true) {
        int dots = 0;
        bool ordinary = false;
        bool queryReached = false;
        while (at < text.size()) {
            std::string_view rest = std::string_view(text).substr(at);
            if (isSlash(rest[0]) || beginsNoCase(rest, "%2f") || beginsNoCase(rest, "%5c")) {
                at += rest[0] == '%' ? 3 : 1;
                break;
            }
            if (rest[0] == '?' && strict) {
                queryReached = true;
                break;
            }
            if (rest[0] == '.') {
                ++dots;
                at += 1;
            } else if (beginsNoCase(rest, "%2e")) {
                ++dots;
                at += 3;
            } else if (beginsNoCase(rest, "%u002e")) {
                ++dots;
                at += 6;
            } else if (beginsNoCase(rest, "%c0%ae")) {
                ++dots;
                at += 6;
            } else {
                ordinary = true;
                at += 1;
            }
        }
        if (dots == 2 && !ordinary) {
            if (strict || levels < 2)
                return true;
            --levels;
        } else if (ordinary || dots >= 3) {
            ++levels;
        }
        if (queryReached || at >= text.size())
            return false;
    }
}

bool urlComparisonKey(const char* url, std::string& out)
{
    out.clear();
    if (!url)
        return false;
    std::string text(url);
    text.resize(std::min(text.find('?'), text.size()));
    text.resize(std::min(text.find('#'), text.size()));
    std::string scheme;
    size_t rest = 0;
    if (text.size() >= 2 && isAsciiLetter(text[0]) && (text[1] == ':' || text[1] == '|')) {
        rest = 0;
    } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        scheme = "\\\\";
        rest = 2;
    } else {
        for (char& c : text)
            c = c == '\\' ? '/' : c;
        for (const char* prefix : {"file:////", "file:///", "file://"}) {
            if (beginsNoCase(text, prefix)) {
                rest = std::strlen(prefix);
                break;
            }
        }
        if (!rest) {
            size_t separator = text.find("://");
            rest = separator == std::string::npos ? 0 : separator + 3;
        }
        scheme = text.substr(0, rest);
    }
    for (char c : scheme)
        out += lowerAscii(c);
    char previous = 0;
    for (size_t i = rest; i < text.size(); ++i) {
        char c = text[i];
        std::string_view view = std::string_view(text).substr(i);
        if (beginsNoCase(view, "%2f")) {
            c = '/';
            i += 2;
        } else if (beginsNoCase(view, "%5c")) {
            c = '\\';
            i += 2;
        }
        bool separator = isSlash(c);
        if (separator && isSlash(previous))
            continue;
        out += c;
        previous = c;
    }
    return true;
}

} // namespace net
