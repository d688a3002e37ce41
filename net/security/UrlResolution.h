#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// A URL taken apart for the security rules: the text as set, the parts the rules compare (host,
// port, path) and the family of its scheme. Kinds 0 and 1 compare authorityHost, never host.
struct UrlResolution {
    enum Kind : int32_t { network = 0, ftp = 1, file = 2, rtmp = 3, fileShare = 4, app = 5, appStorage = 6, ad = 7 };

    std::string url;
    std::string host;
    std::string authorityHost;
    std::string path;
    int32_t port = 80;
    int32_t authorityPort = 80;
    int32_t kind = file;
    bool convertedFromCodePage = false;

    void clear() { *this = UrlResolution(); }
    // Resolves text against base when resolve is set (the base's kind is kept for text with an
    // unknown scheme). A written port above 65535 leaves the record reset with an empty url.
    void set(std::string_view text, const UrlResolution* base = nullptr, bool resolve = true);
    void setFromPath(std::string_view path, bool utf8, bool keepQueryCharacters);
    void classify();

    bool isHierarchical() const;
    const std::string& hostName() const { return kind == network || kind == ftp ? authorityHost : host; }
    // The port of hostName(): for kinds 0 and 1 the one written after any user information, else
    // the scheme's default; port for the other kinds.
    int32_t hostPort() const;
    bool rootUrl(UrlResolution& out) const;
    void convertTextsToUtf8(bool mark);
    void convertTextsToCodePage(bool mark);
};

std::string resolveRelativeUrl(std::string_view base, std::string_view relative, bool hierarchical);
bool normalizeIpHosts(std::string& url);
// The position after host and port, or null for an unclosed IPv6 bracket. A port of more than
// five digits' worth is held at 65536 so that callers refuse it instead of wrapping.
const char* parseHostAndPort(const char* text, std::string& host, int32_t& port);
const char* parseAuthority(const char* text, std::string& host, int32_t& port);
std::string pathToFileUrl(std::string_view path, bool utf8, bool keepQueryCharacters);
std::string stripDefaultPort(std::string_view url);
void bareDomainToUrl(std::string& text);
bool hasUnbracketedColon(std::string_view text);
bool hasNonAsciiBeforeQuery(std::string_view text);
std::string trimAndEscapeSpaces(std::string_view text);
bool urlToNativePath(const char* url, std::string& out, bool lowerCase, bool decodeEscapes);
// Whether a path's parent segments climb out of its root; the text is first read the way the
// UTF-8 decoder reads it, so overlong forms of '.' and '/' count as what they decode to.
bool climbsAboveRoot(std::string_view path, bool strict);
// The path of a URL as written: after the scheme and any authority, before the query or fragment.
std::string_view urlPathOf(std::string_view url);
bool urlComparisonKey(const char* url, std::string& out);

constexpr int32_t kPortOutOfRange = 65536;

} // namespace net
