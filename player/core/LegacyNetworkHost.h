#pragma once

#include <cstdint>
#include <string>

namespace net {
class LocalConnectionRegistry;
class SocketEngine;
}

namespace player {

class PolicyFileManager;

// What the first-generation network classes (XML sockets, local connections) need of the player
// that runs the content.
class LegacyNetworkHost
{
public:
    // Null when the platform has no sockets: every attempt then fails at its deadline.
    virtual net::SocketEngine* socketEngine() = 0;
    // The policy files that must grant a socket; null when the content's sandbox needs no grant.
    virtual PolicyFileManager* socketPolicies() = 0;
    // The URL of the content that connects: the requester of its policy checks, and its host the
    // host of a connect without one.
    virtual std::string contentUrl() = 0;
    virtual bool contentTrusted() = 0;
    // The player's scheme policy lets content reach this URL.
    virtual bool schemeAllowed(const std::string& url) = 0;
    // The configuration bars sockets to this host ("DisableSockets" without it in "EnableSocketsTo").
    virtual bool socketsBarredTo(const std::string& host) = 0;
    // The player's millisecond clock.
    virtual int32_t networkClockMs() = 0;
    virtual bool useCodepage() = 0;
    virtual bool shuttingDown() = 0;

    // The local-connection segment shared by every player of the device, or the user's one; null
    // where the platform has none.
    virtual net::LocalConnectionRegistry* localConnectionArea(bool perUser) = 0;
    // The content's sandbox in the local connections' numbering (0 remote, 1 localWithFile,
    // 2 localWithNetwork, 3 localTrusted, 4 runtime, 5 application).
    virtual int32_t localSandboxType() = 0;
    // The domain of application content ("app#..."); empty for other content.
    virtual std::string applicationDomain() = 0;
    // allowNetworking is "none".
    virtual bool networkingBarred() = 0;

protected:
    ~LegacyNetworkHost() = default;
};

} // namespace player
