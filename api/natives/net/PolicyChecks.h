#pragma once

#include "api/natives/net/URLTransport.h"
#include "player/core/PolicyFileManager.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace player {
class PlayerSystemServices;
class SecurityContext;
}

namespace api {

// Asks the player's policy files whether content of the context may read url (and send the named
// headers there). Answers false when no policy is involved (no manager, content that may read any
// origin, its own origin); otherwise the check runs and answer hears the verdict, at once when the
// files are already known. A synchronous check answers at once from the files already known:
// undecided is a refusal.
bool startPolicyCheck(player::PlayerSystemServices& services, player::SecurityContext* context, const std::string& url,
                      const std::vector<std::string>& headerNames, std::function<void(bool allowed)> answer,
                      bool synchronous = false);

// The one rule by which a request of content of the context sends its own headers, first and
// after a redirect: content that needs no policy for url sends them; other content only as url's
// policy files allow the names (without policy files, never).
URLTransportRequest::HeaderPolicyCheck requestHeaderCheck(player::PlayerSystemServices& services, player::SecurityContext* context);

// Fetches HTTP policy files over the player's data transport, as the runtime (no requester).
class TransportPolicyFetcher final : public player::PolicyFileFetcher
{
public:
    explicit TransportPolicyFetcher(URLTransport& transport);
    ~TransportPolicyFetcher() override;
    TransportPolicyFetcher(const TransportPolicyFetcher&) = delete;
    TransportPolicyFetcher& operator=(const TransportPolicyFetcher&) = delete;

    void setManager(player::PolicyFileManager* manager) { manager_ = manager; }
    void fetch(const std::string& url) override;

private:
    class Load;
    void retire(Load* load);

    URLTransport& transport_;
    player::PolicyFileManager* manager_ = nullptr;
    std::list<std::unique_ptr<Load>> loads_;
    // Finished loads go on the next fetch: the transport may still be inside their last call.
    std::list<std::unique_ptr<Load>> finished_;
};

} // namespace api
