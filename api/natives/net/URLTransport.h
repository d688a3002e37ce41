#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player {
class SecurityContext;
}

namespace api {

// What a data load sends: the request after its checks.
struct URLTransportRequest {
    std::string url;
    std::string method;
    std::string contentType;
    std::vector<uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string userAgent;
    player::SecurityContext* requester = nullptr;
    // The request's transport options (application content sets them; others keep these).
    bool followRedirects = true;
    bool manageCookies = true;
    bool useCache = true;
    bool cacheResponse = true;
    bool authenticate = true;
    // The requester checks a response that a redirect brought from another origin itself (against
    // the policy files): the transport hands it on.
    bool checksOtherOrigins = false;
    // Asks whether the request's header names may go to url; the answer may come later.
    using HeaderPolicyCheck =
        std::function<void(const std::string& url, const std::vector<std::string>& names, std::function<void(bool allowed)> answer)>;
    // Asked before the headers follow a redirect to another origin. Without it they never do.
    HeaderPolicyCheck headerPolicyCheck;
    // Milliseconds without progress before the load fails; 0 waits for ever.
    double idleTimeout = 0;
    // The login answered to a server's challenge; set only for https URLs.
    std::string user;
    std::string password;
};

// Hears one load. Calls come on the player's thread, never inside URLTransport::start: opened
// first and finished last; between them at most one response (before the body over HTTP) and any
// number of received.
class URLTransportClient {
public:
    virtual ~URLTransportClient() = default;
    virtual void opened() = 0;
    // expectedTotal is 0 while the length is unknown.
    virtual void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) = 0;
    virtual void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& responseUrl) = 0;
    virtual void finished(bool failed) = 0;
    // A redirect would have taken the request's headers to url, where they may not go; finished
    // (failed) follows.
    virtual void headersRefused(const std::string& url) { (void)url; }
};

// A load in flight; destroying it stops the load and its calls, also from inside a call of its
// client.
class URLTransportLoad {
public:
    virtual ~URLTransportLoad() = default;
};

// The networking side of data loads (HTTP, files): the player supplies it.
class URLTransport {
public:
    virtual ~URLTransport() = default;
    virtual std::unique_ptr<URLTransportLoad> start(const URLTransportRequest& request, URLTransportClient& client) = 0;
};

} // namespace api
