#pragma once

#include "api/natives/net/URLTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player {
class PlayerSystemServices;
class SecurityContext;
}

namespace api {

// Stands between a load and its client: once a response comes from another origin than the one
// asked for (a redirect), the client hears nothing more until that origin's policy files answer;
// then, when the verdict lets the load go on, it hears what was held, in order.
class RedirectPolicyGate final : public URLTransportClient
{
public:
    // Hears the verdict on the response's URL; answers whether the load goes on to the client.
    using Verdict = std::function<bool(bool allowed, const std::string& responseUrl)>;

    RedirectPolicyGate(URLTransportClient& client, Verdict verdict);
    ~RedirectPolicyGate() override;
    RedirectPolicyGate(const RedirectPolicyGate&) = delete;
    RedirectPolicyGate& operator=(const RedirectPolicyGate&) = delete;

    // A new load of url by the requester's content. A synchronous check decides at once from the
    // policy files already known (undecided is a refusal).
    void begin(player::PlayerSystemServices* services, player::SecurityContext* requester, const std::string& url,
               bool synchronous = false);
    // Drops what is held; a check still running is no longer heard.
    void reset();

    void opened() override;
    void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) override;
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& responseUrl) override;
    void finished(bool failed) override;
    void headersRefused(const std::string& url) override { client_.headersRefused(url); }

private:
    void decide(bool allowed, const std::string& responseUrl);
    void release();

    URLTransportClient& client_;
    Verdict verdict_;
    player::PlayerSystemServices* services_ = nullptr;
    player::SecurityContext* requester_ = nullptr;
    std::string url_;
    bool synchronous_ = false;
    // Changes with every begin and reset: a call that outlives its load stops there.
    std::shared_ptr<uint64_t> serial_ = std::make_shared<uint64_t>(0);
    bool holding_ = false;
    bool heldResponse_ = false;
    int32_t heldStatus_ = 0;
    std::vector<std::pair<std::string, std::string>> heldHeaders_;
    std::string heldUrl_;
    std::string heldBytes_;
    uint64_t heldTotal_ = 0;
    bool heldFinish_ = false;
    bool heldFailure_ = false;
};

} // namespace api
