#pragma once

#include "api/natives/net/URLTransport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace player {
class SecurityContext;
}

namespace platform {

// The player's data transport: each load is a URL stream over the platform provider (HTTP, or
// the file system for local URLs, which remote content may not read), started from the run loop
// after start() returns.
class URLStreamTransport final : public api::URLTransport
{
public:
    // Answers whether content of a context may read a response that a redirect brought from
    // another origin.
    using CrossOriginReads = std::function<bool(player::SecurityContext*)>;

    // The "file://" URL of an "app:" or "app-storage:" URL, none when it names nothing there.
    using AppUrlToFileUrl = std::function<std::optional<std::string>(const std::string&)>;

    URLStreamTransport(int32_t defaultApiVersion, CrossOriginReads crossOriginReads, AppUrlToFileUrl appUrlToFileUrl = nullptr);

    std::unique_ptr<api::URLTransportLoad> start(const api::URLTransportRequest& request, api::URLTransportClient& client) override;

private:
    int32_t defaultApiVersion_;
    CrossOriginReads crossOriginReads_;
    AppUrlToFileUrl appUrlToFileUrl_;
};

} // namespace platform
