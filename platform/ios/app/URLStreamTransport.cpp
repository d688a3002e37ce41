#include "platform/ios/app/URLStreamTransport.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/core/NetworkServices.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// One load: the client side of a URL stream, telling the player's script objects what the
// provider reports.
class TransportURLStream final : public api::URLTransportLoad, private net::URLStreamProvider::Callback
{
public:
    TransportURLStream(const api::URLTransportRequest& request, api::URLTransportClient& client, int32_t defaultApiVersion,
                       bool crossOriginReads, const URLStreamTransport::AppUrlToFileUrl& appUrlToFileUrl)
        : client_(client), provider_(this, defaultApiVersion), crossOriginReads_(crossOriginReads)
    {
        provider_.appUrlToFileUrl = appUrlToFileUrl;
        localRefused_ = CocoaURLStreamProvider::isFileUrl(request.url) && request.requester
                        && request.requester->sandboxType() == player::SandboxType::remote;
        std::string headerText = request.contentType;
        for (const auto& [name, value] : request.headers)
            headerText += "\r\n" + name + ": " + value;
        net::URLStreamRequest sent;
        sent.url = request.url;
        sent.body = request.body.empty() ? nullptr : request.body.data();
        sent.bodyLength = uint32_t(request.body.size());
        sent.headerText = headerText;
        sent.method = request.method;
        sent.userAgent = request.userAgent;
        sent.requesterVersion = request.requester ? request.requester->contentVersion() : 0;
        sent.idleTimeout = request.idleTimeout;
        sent.options = uint64_t(request.manageCookies) | uint64_t(request.followRedirects) << 8 | uint64_t(request.useCache) << 16
                       | uint64_t(request.cacheResponse) << 24 | uint64_t(request.authenticate) << 32;
        provider_.setRequest(sent);
        provider_.headerPolicyCheck = request.headerPolicyCheck;
        provider_.user = request.user;
        provider_.password = request.password;
        if (request.requester && request.requester->hasDomain()) {
            const std::string& identity = request.requester->identityUrl().url;
            provider_.refererUrl = identity.empty() ? request.requester->url() : identity;
        }
        ns::RunLoop::current().perform([this, alive = alive_] {
            if (*alive)
                startTransfer();
        });
    }

    ~TransportURLStream() override
    {
        *alive_ = false;
        provider_.client = nullptr;
        provider_.close();
    }

private:
    void release() override {}
    void startTransfer() override { provider_.start(); }
    void reportHeaderRefusal(const char* url) override { client_.headersRefused(url ? url : ""); }
    bool onOpen() override
    {
        opened_ = true;
        const std::shared_ptr<bool> alive = alive_;
        client_.opened();
        // A file's URL is checked before it opens; its client hears the answer after "opened".
        if (*alive && !localResponseUrl_.empty())
            client_.response(0, fields_, localResponseUrl_);
        return true;
    }
    void onResponseHeaders(const net::HttpHeaders* headers, int32_t) override
    {
        fields_.clear();
        for (const player::SkellanString& name : headers ? headers->names() : std::vector<player::SkellanString>()) {
            player::SkellanString value;
            headers->getValue(name.text(), value);
            fields_.emplace_back(name.text(), value.text() ? value.text() : "");
        }
    }
    void setBytesTotal(int64_t total) override { total_ = total > 0 ? uint64_t(total) : 0; }
    bool checkUrl(const char* url) override
    {
        if (localRefused_)
            return false;
        // No policy files are fetched here: a response from another origin than the one asked
        // for is read only by content that may read any origin.
        if (!crossOriginReads_ && !net::sameOrigin(url, provider_.originalUrl))
            return false;
        if (!opened_)
            localResponseUrl_ = url;
        else
            client_.response(provider_.status, fields_, url);
        return true;
    }
    void onData(const uint8_t* bytes, int32_t length) override
    {
        // A file's last, empty read tells nothing new.
        if (length > 0)
            client_.received(bytes, size_t(length), total_);
    }
    void onComplete() override { client_.finished(false); }
    void onFail() override { client_.finished(true); }
    void detach() override {}

    api::URLTransportClient& client_;
    CocoaURLStreamProvider provider_;
    bool crossOriginReads_;
    // Remote content reads no local files.
    bool localRefused_ = false;
    bool opened_ = false;
    std::string localResponseUrl_;
    std::vector<std::pair<std::string, std::string>> fields_;
    uint64_t total_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

URLStreamTransport::URLStreamTransport(int32_t defaultApiVersion, CrossOriginReads crossOriginReads, AppUrlToFileUrl appUrlToFileUrl)
    : defaultApiVersion_(defaultApiVersion), crossOriginReads_(std::move(crossOriginReads)), appUrlToFileUrl_(std::move(appUrlToFileUrl))
{
}

std::unique_ptr<api::URLTransportLoad> URLStreamTransport::start(const api::URLTransportRequest& request, api::URLTransportClient& client)
{
    const bool crossOrigin = !request.requester || request.checksOtherOrigins || (crossOriginReads_ && crossOriginReads_(request.requester));
    return std::make_unique<TransportURLStream>(request, client, defaultApiVersion_, crossOrigin, appUrlToFileUrl_);
}

} // namespace platform
