#include "platform/host/cfnet/ProxySettings.h"

#include <cstdlib>

namespace platform::cfnet {

ProxySettings copySystemProxySettings()
{
    ProxySettings settings;
    const char* value = std::getenv("http_proxy");
    if (!value || !*value)
        return settings;
    std::string text = value;
    if (const size_t scheme = text.find("://"); scheme != std::string::npos)
        text.erase(0, scheme + 3);
    if (const size_t at = text.rfind('@'); at != std::string::npos)
        text.erase(0, at + 1);
    if (const size_t slash = text.find('/'); slash != std::string::npos)
        text.erase(slash);
    int32_t port = 80;
    const size_t bracket = text.rfind(']');
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        char* end = nullptr;
        const long parsed = std::strtol(text.c_str() + colon + 1, &end, 10);
        if (!end || *end || parsed < 0 || parsed > 65535)
            return settings;
        port = int32_t(parsed);
        text.erase(colon);
    }
    if (text.empty())
        return settings;
    settings.httpEnable = true;
    settings.httpProxy = text;
    settings.httpPort = port;
    return settings;
}

} // namespace platform::cfnet
