#include "net/NetConnectionUrl.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && lowerCase(text.substr(0, prefix.size())) == prefix;
}

// The content URL's host name (without user or port), and its folder (up to its last "/").
struct ContentParts {
    std::string host;
    std::string folder;
    bool fromFile = false;
};

// A port given with the connect URL replaces the content's, so only the name is taken.
std::string hostNameOf(std::string authority)
{
    const size_t user = authority.rfind('@');
    if (user != std::string::npos)
        authority.erase(0, user + 1);
    const size_t end = authority[0] == '[' ? authority.find(']') + 1 : authority.find(':');
    return authority.substr(0, end);
}

ContentParts partsOf(const std::string& contentUrl)
{
    ContentParts parts;
    const size_t schemeEnd = contentUrl.find("://");
    parts.fromFile = startsWithNoCase(contentUrl, "file:") || schemeEnd == std::string::npos;
    if (schemeEnd != std::string::npos) {
        const size_t pathStart = contentUrl.find('/', schemeEnd + 3);
        const std::string authority =
            contentUrl.substr(schemeEnd + 3, pathStart == std::string::npos ? std::string::npos : pathStart - schemeEnd - 3);
        if (!authority.empty())
            parts.host = hostNameOf(authority);
    }
    const size_t query = contentUrl.find_first_of("?#");
    const std::string path = contentUrl.substr(0, query);
    const size_t lastSlash = path.rfind('/');
    parts.folder = lastSlash == std::string::npos ? std::string() : path.substr(0, lastSlash + 1);
    return parts;
}

} // namespace

bool NetConnectionUrl::isFunctionUrl(const std::string& url)
{
    return startsWithNoCase(url, "asfunction:");
}

bool NetConnectionUrl::isBarePeerToPeer(const std::string& url)
{
    return lowerCase(url) == "rtmfp:";
}

std::optional<std::string> NetConnectionUrl::normalise(const std::string& url, const std::string& contentUrl)
{
    static const char* const kSchemes[] = {"https:", "http:", "rtmpt:", "rtmps:", "rtmp:", "rtmfp:"};
    std::string scheme;
    for (const char* known : kSchemes) {
        if (startsWithNoCase(url, known)) {
            scheme = known;
            break;
        }
    }
    const std::string rest = scheme.empty() ? url : url.substr(scheme.size());
    if (scheme.empty())
        scheme = "http:";
    if (rest.empty())
        return std::nullopt;
    if (rest.rfind("//", 0) == 0)
        return scheme + rest;
    const ContentParts content = partsOf(contentUrl);
    size_t pathStart = 0;
    if (rest[0] == ':') {
        pathStart = rest.find('/');
        if (pathStart == std::string::npos)
            return std::nullopt;
    }
    if (rest[pathStart] == '/') {
        const std::string host = content.fromFile || content.host.empty() ? "localhost" : content.host;
        const std::string port = rest.substr(0, pathStart);
        return scheme + "//" + host + port + rest.substr(pathStart);
    }
    const bool serverScheme = scheme != "http:" && scheme != "https:";
    if (serverScheme || content.fromFile || content.folder.empty())
        return std::nullopt;
    return content.folder + rest;
}

} // namespace net
