#include "api/natives/net/PolicyChecks.h"

#include "net/url/URLStreamProvider.h"
#include "player/core/script/PlayerSystemServices.h"

#include <utility>

namespace api {

namespace {

// Remote and local-with-network content need the policy files' consent for another origin (for a
// socket, any).
bool needsConsent(player::PlayerSystemServices& services, player::SecurityContext* context, const std::string& url)
{
    const int32_t sandbox = services.sandboxType(context);
    const bool localWithNetwork = sandbox == player::PlayerSystemServices::kLocalWithNetwork;
    if (sandbox != player::PlayerSystemServices::kRemote && !localWithNetwork)
        return false;
    const bool socket = url.rfind("xmlsocket://", 0) == 0 || url.rfind("tlssocket://", 0) == 0;
    return localWithNetwork || socket || !net::sameOrigin(services.contextUrl(context), url);
}

} // namespace

bool startPolicyCheck(player::PlayerSystemServices& services, player::SecurityContext* context, const std::string& url,
                      const std::vector<std::string>& headerNames, std::function<void(bool allowed)> answer, bool synchronous)
{
    player::PolicyFileManager* manager = services.policyFiles();
    if (!manager || !needsConsent(services, context, url))
        return false;
    const std::string requester = services.contextUrl(context);
    const bool localWithNetwork = services.sandboxType(context) == player::PlayerSystemServices::kLocalWithNetwork;
    auto check = std::make_unique<player::PolicyCheckRequest>();
    check->context = context;
    check->requesterUrl = requester;
    check->targetUrl = url;
    check->identityUrl = requester;
    check->localWithNetwork = localWithNetwork;
    check->checkHeaders = !headerNames.empty();
    check->headerNames = headerNames;
    check->synchronous = synchronous;
    check->answer = std::move(answer);
    manager->checkRequest(std::move(check));
    return true;
}

URLTransportRequest::HeaderPolicyCheck requestHeaderCheck(player::PlayerSystemServices& services, player::SecurityContext* context)
{
    return [services = &services, context](const std::string& url, const std::vector<std::string>& names,
                                           std::function<void(bool allowed)> answer) {
        if (!startPolicyCheck(*services, context, url, names, answer))
            answer(!needsConsent(*services, context, url));
    };
}

// One policy file's load: the body, the response's headers and URL, handed to the manager at the end.
class TransportPolicyFetcher::Load final : public URLTransportClient
{
public:
    Load(TransportPolicyFetcher& owner, std::string url) : owner_(owner), url_(std::move(url)) {}

    void start(URLTransport& transport)
    {
        URLTransportRequest request;
        request.url = url_;
        request.method = "GET";
        stream_ = transport.start(request, *this);
    }

private:
    void opened() override {}
    void received(const uint8_t* bytes, size_t count, uint64_t) override { body_.append(reinterpret_cast<const char*>(bytes), count); }
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers, const std::string& responseUrl) override
    {
        status_ = status;
        headers_ = headers;
        responseUrl_ = responseUrl;
        hasHeaders_ = true;
    }
    void finished(bool failed) override
    {
        const bool success = !failed && (status_ == 0 || (status_ >= 200 && status_ <= 299));
        player::PolicyFileManager* manager = owner_.manager_;
        const std::string url = url_, responseUrl = responseUrl_.empty() ? url_ : responseUrl_, body = body_;
        const player::PolicyFileFetcher::Headers headers = headers_;
        const bool hasHeaders = hasHeaders_;
        owner_.retire(this);
        if (manager)
            manager->onHttpPolicyLoaded(url, responseUrl, success, body, hasHeaders ? &headers : nullptr);
    }

    TransportPolicyFetcher& owner_;
    std::string url_;
    std::unique_ptr<URLTransportLoad> stream_;
    std::string body_;
    std::string responseUrl_;
    player::PolicyFileFetcher::Headers headers_;
    int32_t status_ = 0;
    bool hasHeaders_ = false;
};

TransportPolicyFetcher::TransportPolicyFetcher(URLTransport& transport) : transport_(transport) {}

TransportPolicyFetcher::~TransportPolicyFetcher() = default;

void TransportPolicyFetcher::fetch(const std::string& url)
{
    finished_.clear();
    loads_.push_back(std::make_unique<Load>(*this, url));
    loads_.back()->start(transport_);
}

void TransportPolicyFetcher::retire(Load* load)
{
    for (auto it = loads_.begin(); it != loads_.end(); ++it) {
        if (it->get() == load) {
            finished_.splice(finished_.end(), loads_, it);
            return;
        }
    }
}

} // namespace api
