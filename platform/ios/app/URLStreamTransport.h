#pragma once

#include "api/natives/net/URLTransport.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace player {
class SecurityContext;
}

namespace platform {

// The player's data transport: each load is a URL stream over the platform HTTP stream provider,
// started from the run loop after start() returns.
class URLStreamTransport final : public api::URLTransport
{
public:
    // Answers whether content of a context may read a response that a redirect brought from
    // another origin.
    using CrossOriginReads = std::function<bool(player::SecurityContext*)>;

    URLStreamTransport(int32_t defaultApiVersion, CrossOriginReads crossOriginReads);

    std::unique_ptr<api::URLTransportLoad> start(const api::URLTransportRequest& request, api::URLTransportClient& client) override;

private:
    int32_t defaultApiVersion_;
    CrossOriginReads crossOriginReads_;
};

} // namespace platform
