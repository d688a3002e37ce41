#pragma once

#include "net/url/URLStreamProvider.h"

#include <memory>
#include <string>

namespace platform {

namespace cfnet {
class HttpStream;
}

// The URL stream provider over the platform HTTP stream: network URLs only. Every result
// reaches the client from the run loop of the thread that started the transfer, one run-loop
// turn per event, so a client that ends the load inside a call is never called again.
class CocoaURLStreamProvider final : public net::URLStreamProvider
{
public:
    static constexpr int kMostRedirects = 20;

    CocoaURLStreamProvider(Callback* client, int32_t defaultApiVersion);
    ~CocoaURLStreamProvider() override;

    // The requester's identity URL, sent as the referer where the rule allows it.
    std::string refererUrl;
    // The requester's sandbox lets a script's own "Referer" line through.
    bool scriptRefererAllowed = false;
    // Redirects are followed here even with custom headers (trusted or runtime requesters).
    bool trustedRequester = false;

    bool isAvailable() override { return true; }
    void start() override;
    void restart(bool follow) override;

protected:
    void cancel() override;

private:
    void send();
    void onEvent(uint32_t event);
    void onResponse();

    std::unique_ptr<cfnet::HttpStream> stream_;
    // False once the provider is closed or gone: a client may end the load inside any call.
    std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
    int redirects_ = 0;
    bool responded_ = false;
};

} // namespace platform
