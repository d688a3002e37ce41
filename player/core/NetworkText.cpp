#include "player/core/NetworkServices.h"

#include "net/security/IpAddress.h"

namespace player {

void resolveUrlText(const std::string& text, const UrlResolution* base, UrlResolution& out)
{
    out = UrlResolution();
    out.set(text, base);
    out.valid = !out.url.empty();
}

void resolvePathText(const std::string& path, UrlResolution& out)
{
    out = UrlResolution();
    out.setFromPath(path, true, true);
    out.valid = !out.url.empty();
}

bool validHeaderText(const std::string& headers)
{
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find('\n', start);
        std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t colon = line.find(':');
        if (!line.empty() && (colon == 0 || colon == std::string::npos))
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool canonicalIpLiteral(const std::string& host, std::string& canonical)
{
    net::IpAddress address;
    if (!address.parse(host, true))
        return false;
    canonical = address.toString();
    return true;
}

} // namespace player
