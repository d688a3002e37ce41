#pragma once

#include <cstdint>
#include <string>

namespace platform::cfnet {

// The system proxy settings as the device reports them; this host fills only the HTTP proxy,
// from the http_proxy setting ("[http://]host[:port][/]", port 80 when none is given).
struct ProxySettings
{
    bool httpEnable = false;
    std::string httpProxy;
    int32_t httpPort = 0;
};

ProxySettings copySystemProxySettings();

} // namespace platform::cfnet
