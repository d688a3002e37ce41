#pragma once

#include "player/PlatformCriticalSection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The system proxy for the player's tunnelled connections. Its state is process-wide, behind one
// lock, so queries may come from any thread.
class ProxyServer
{
public:
    virtual ~ProxyServer() = default;
    // The proxy for a connection to host; the destination port does not matter here.
    virtual bool getProxy(const char* host, int32_t port, bool secure, std::string* proxyHost, int32_t* proxyPort);
    virtual void refresh() = 0;

protected:
    static player::PlatformCriticalSection& lock();
    struct Settings
    {
        bool httpEnabled = false;
        std::string httpHost;
        int32_t httpPort = 0;
        // Never filled on this platform.
        bool httpsEnabled = false;
        std::string httpsHost;
        int32_t httpsPort = 0;
        std::vector<std::string> bypass;
    };
    static Settings& settings();
};

// Reads the system settings once, when made: this platform has no change notification.
class CocoaProxyServer final : public ProxyServer
{
public:
    static constexpr int32_t kNoChangeSource = 1001;

    CocoaProxyServer();
    void refresh() override;
    int32_t createChangeSource() { return kNoChangeSource; }
};

} // namespace platform
