// URL records, relative resolution, IP literals, comparison keys and parent segments over any
// text: nothing may crash, canonical forms must be stable, and an address must parse back.

#include "net/security/IpAddress.h"
#include "net/security/UrlResolution.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    input.erase(std::find(input.begin(), input.end(), '\0'), input.end());
    size_t split = input.find('\n');
    std::string first = input.substr(0, split);
    std::string second = split == std::string::npos ? std::string() : input.substr(split + 1);

    net::UrlResolution base;
    base.set(first);
    net::UrlResolution url;
    url.set(second, &base);
    if (url.port > 65535 || url.authorityPort > 65535)
        std::abort();
    // Normalising a normalised URL changes nothing.
    std::string again = url.url;
    net::normalizeIpHosts(again);
    if (!url.url.empty() && again != url.url)
        std::abort();

    for (bool brackets : {false, true}) {
        net::IpAddress address;
        if (address.parse(first, brackets)) {
            net::IpAddress reparsed;
            std::string text = address.toString();
            bool bracketed = address.family == net::IpAddress::ipv6;
            if (!reparsed.parse(text, bracketed) || reparsed.bytes != address.bytes || reparsed.family != address.family)
                std::abort();
        }
    }
    std::string key;
    net::urlComparisonKey(first.c_str(), key);
    net::climbsAboveRoot(first, true);
    net::climbsAboveRoot(first, false);
    net::pathToFileUrl(first, true, true);
    return 0;
}
