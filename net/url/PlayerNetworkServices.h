#pragma once

#include "net/url/URLStreamProvider.h"
#include "player/core/NetworkServices.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player {
class PolicyFileManager;
}

namespace net {

// The player's networking side: every load of the player and of first-generation content runs
// as a URL stream over the platform's provider. Streams are owned here; one whose load ended is
// deleted on the next service(), never from inside a provider's call.
class PlayerNetworkServices final : public player::NetworkServices
{
public:
    // The platform's provider for one load, told by client; it may read the start for the
    // requester's referer and sandbox.
    using ProviderFactory = std::function<std::unique_ptr<URLStreamProvider>(URLStreamProvider::Callback* client,
                                                                             const player::URLStreamStart& start)>;

    PlayerNetworkServices(player::CorePlayer& player, ProviderFactory makeProvider);
    ~PlayerNetworkServices() override;
    PlayerNetworkServices(const PlayerNetworkServices&) = delete;
    PlayerNetworkServices& operator=(const PlayerNetworkServices&) = delete;

    void resolve(const std::string& text, const player::UrlResolution* base, player::UrlResolution& out) override;
    void resolvePath(const std::string& path, player::UrlResolution& out) override;
    player::URLStream* startStream(player::URLStreamStart start) override;
    bool validHeaderLines(const std::string& headers) override;
    // Checks go to the player's policy files; without them every check that needs one is refused.
    void requestPolicyFile(std::unique_ptr<player::PolicyCheckRequest> check) override;
    void setPolicyFiles(player::PolicyFileManager* policyFiles) { policyFiles_ = policyFiles; }
    bool canonicalIpHost(const std::string& host, std::string& canonical) override;
    std::vector<std::string> mountedVolumes() override { return {}; }

    // Deletes the streams whose loads ended; answers whether a load is still running.
    bool service();
    size_t openStreamCount() const;

private:
    class LoadStream;

    player::CorePlayer& player_;
    ProviderFactory makeProvider_;
    std::vector<std::unique_ptr<LoadStream>> streams_;
    // Each load's number in the profile.
    uint32_t lastLoadId_ = 0;
    player::PolicyFileManager* policyFiles_ = nullptr;
};

} // namespace net
