#include "platform/ios/net/ProxyServer.h"

#include "platform/host/cfnet/ProxySettings.h"
#include "player/ScopedLock.h"

#include <strings.h>

namespace platform {

player::PlatformCriticalSection& ProxyServer::lock()
{
    static player::PlatformCriticalSection section;
    return section;
}

ProxyServer::Settings& ProxyServer::settings()
{
    static Settings values;
    return values;
}

bool ProxyServer::getProxy(const char* host, int32_t, bool secure, std::string* proxyHost, int32_t* proxyPort)
{
    player::ScopedLock hold(lock());
    const Settings& values = settings();
    if (!(secure ? values.httpsEnabled : values.httpEnabled))
        return false;
    for (const std::string& entry : values.bypass) {
        if (host && strcasecmp(entry.c_str(), host) == 0)
            return false;
    }
    const std::string& text = secure ? values.httpsHost : values.httpHost;
    const int32_t port = secure ? values.httpsPort : values.httpPort;
    if (text.empty() || port == 0)
        return false;
    *proxyHost = text;
    *proxyPort = port;
    return true;
}

CocoaProxyServer::CocoaProxyServer()
{
    refresh();
    // Without a change source (this platform's answer) the settings stay as read now.
    createChangeSource();
}

void CocoaProxyServer::refresh()
{
    player::ScopedLock hold(lock());
    const cfnet::ProxySettings system = cfnet::copySystemProxySettings();
    Settings& values = settings();
    values.httpEnabled = system.httpEnable;
    values.httpHost = system.httpProxy;
    values.httpPort = system.httpPort;
}

} // namespace platform
