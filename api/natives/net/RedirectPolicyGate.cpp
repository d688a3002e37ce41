#include "api/natives/net/RedirectPolicyGate.h"

#include "api/natives/net/PolicyChecks.h"
#include "net/url/URLStreamProvider.h"

namespace api {

RedirectPolicyGate::RedirectPolicyGate(URLTransportClient& client, Verdict verdict) : client_(client), verdict_(std::move(verdict)) {}

RedirectPolicyGate::~RedirectPolicyGate()
{
    ++*serial_;
}

void RedirectPolicyGate::begin(player::PlayerSystemServices* services, player::SecurityContext* requester, const std::string& url,
                               bool synchronous)
{
    reset();
    services_ = services;
    requester_ = requester;
    url_ = url;
    synchronous_ = synchronous;
}

void RedirectPolicyGate::reset()
{
    ++*serial_;
    holding_ = heldResponse_ = heldFinish_ = heldFailure_ = false;
    heldHeaders_.clear();
    heldUrl_.clear();
    heldBytes_.clear();
    heldTotal_ = 0;
}

void RedirectPolicyGate::opened()
{
    client_.opened();
}

void RedirectPolicyGate::received(const uint8_t* bytes, size_t count, uint64_t expectedTotal)
{
    if (!holding_)
        return client_.received(bytes, count, expectedTotal);
    heldBytes_.append(reinterpret_cast<const char*>(bytes), count);
    heldTotal_ = expectedTotal;
}

void RedirectPolicyGate::response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                                  const std::string& responseUrl)
{
    if (!services_ || responseUrl.empty() || net::sameOrigin(responseUrl, url_))
        return client_.response(status, headers, responseUrl);
    holding_ = heldResponse_ = true;
    heldStatus_ = status;
    heldHeaders_ = headers;
    heldUrl_ = responseUrl;
    const std::shared_ptr<uint64_t> serial = serial_;
    const uint64_t load = *serial;
    const bool checking = startPolicyCheck(*services_, requester_, responseUrl, {}, [this, serial, load, responseUrl](bool allowed) {
        if (*serial == load)
            decide(allowed, responseUrl);
    }, synchronous_);
    // Content that needs no policy for that origin reads it.
    if (!checking && *serial == load)
        decide(true, responseUrl);
}

void RedirectPolicyGate::finished(bool failed)
{
    if (!holding_)
        return client_.finished(failed);
    heldFinish_ = true;
    heldFailure_ = failed;
}

void RedirectPolicyGate::decide(bool allowed, const std::string& responseUrl)
{
    if (!holding_)
        return;
    const std::shared_ptr<uint64_t> serial = serial_;
    const uint64_t load = *serial;
    const bool goOn = verdict_(allowed, responseUrl);
    if (*serial != load)
        return;
    if (goOn)
        release();
    else
        reset();
}

void RedirectPolicyGate::release()
{
    holding_ = false;
    const std::shared_ptr<uint64_t> serial = serial_;
    const uint64_t load = *serial;
    if (heldResponse_) {
        heldResponse_ = false;
        const std::vector<std::pair<std::string, std::string>> headers = std::move(heldHeaders_);
        const std::string url = std::move(heldUrl_);
        client_.response(heldStatus_, headers, url);
    }
    const std::string bytes = std::move(heldBytes_);
    heldBytes_.clear();
    if (*serial == load && !bytes.empty())
        client_.received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), heldTotal_);
    if (*serial == load && heldFinish_) {
        heldFinish_ = false;
        client_.finished(heldFailure_);
    }
}

} // namespace api
