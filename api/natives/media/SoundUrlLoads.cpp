#include "api/natives/media/SoundUrlLoads.h"

#include "api/natives/net/HeaderLines.h"
#include "api/natives/net/URLTransport.h"
#include "player/core/NetworkServices.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace api {

namespace {

constexpr int32_t kUploadRefused = 2049;
constexpr int32_t kHeadersRefused = 2170;

// A body of a form or of plain text may go anywhere; any other type needs the target's consent.
bool uploadNeedsPermission(const SoundStreamRequest& request)
{
    if (request.body.empty())
        return false;
    const std::string type = request.contentType.substr(0, request.contentType.find(';'));
    return !type.empty() && strcasecmp(type.c_str(), "application/x-www-form-urlencoded") != 0 &&
           strcasecmp(type.c_str(), "text/plain") != 0;
}

} // namespace

// One Sound's load: waiting, then started on the transport, whose calls it turns into the
// Sound's notifications until it closes.
class SoundUrlLoads::Load final : public SoundStream, private URLTransportClient
{
public:
    Load(SoundUrlLoads& owner, const SoundStreamRequest& request, SoundStreamClient& client)
        : owner_(&owner), request_(request), client_(client)
    {
    }
    ~Load() override
    {
        *alive_ = false;
        close();
    }

    void close() override
    {
        closed_ = true;
        if (owner_)
            std::erase(owner_->loads_, this);
        owner_ = nullptr;
        // Also from inside a call of the transport: the load stops its calls as it goes.
        transportLoad_.reset();
    }

    void forget() { owner_ = nullptr; }
    bool waiting() const { return !closed_ && !started_; }

    void start(URLTransport* transport)
    {
        started_ = true;
        const bool needsPolicy = !needsNoPolicy(request_.requester);
        if (uploadNeedsPermission(request_) && needsPolicy)
            return refuse(kUploadRefused, request_.url);
        if (request_.headers.empty())
            return send(transport);
        if (!request_.headerPolicyCheck)
            return needsPolicy ? refuse(kHeadersRefused, request_.url) : send(transport);
        std::vector<std::string> names;
        for (const auto& header : headerPairs(request_.headers))
            names.push_back(header.first);
        request_.headerPolicyCheck(request_.url, names, [this, alive = alive_, transport](bool allowed) {
            if (!*alive || closed_)
                return;
            if (allowed)
                send(transport);
            else
                refuse(kHeadersRefused, request_.url);
        });
    }

private:
    void refuse(int32_t errorId, const std::string& target)
    {
        close();
        client_.onCheckRefused(errorId, target);
    }

    void send(URLTransport* transport)
    {
        if (!transport) {
            client_.onError();
            return;
        }
        URLTransportRequest sent;
        sent.url = request_.url;
        sent.method = request_.method;
        sent.contentType = request_.contentType;
        sent.body.assign(request_.body.begin(), request_.body.end());
        sent.headers = headerPairs(request_.headers);
        sent.requester = request_.requester;
        sent.checksOtherOrigins = request_.checksOtherOrigins;
        sent.headerPolicyCheck = request_.headerPolicyCheck;
        transportLoad_ = transport->start(sent, *this);
    }

    // The transport's load ends with it: nothing follows the refusal.
    void headersRefused(const std::string& url) override
    {
        if (!closed_)
            refuse(kHeadersRefused, url);
    }

    void opened() override
    {
        if (!closed_ && !client_.onOpen())
            close();
    }

    void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) override
    {
        respond(expectedTotal);
        while (!closed_ && count > 0) {
            const uint32_t piece = uint32_t(std::min<size_t>(count, UINT32_MAX));
            client_.onData(bytes, piece);
            bytes += piece;
            count -= piece;
        }
    }

    void response(int32_t, const std::vector<std::pair<std::string, std::string>>&, const std::string& responseUrl) override
    {
        if (closed_ || responseUrl.empty() || client_.onResponseUrl(responseUrl))
            return;
        close();
        client_.onError();
    }

    void finished(bool failed) override
    {
        if (failed) {
            if (!closed_)
                client_.onError();
            return;
        }
        respond(0);
        if (!closed_)
            client_.onComplete();
    }

    // The Sound hears the length once, before its first bytes; 0 is a length not known.
    void respond(uint64_t expectedTotal)
    {
        if (closed_ || responded_)
            return;
        responded_ = true;
        client_.onResponse(expectedTotal ? int64_t(std::min<uint64_t>(expectedTotal, INT64_MAX)) : -1);
    }

    SoundUrlLoads* owner_;
    SoundStreamRequest request_;
    SoundStreamClient& client_;
    std::unique_ptr<URLTransportLoad> transportLoad_;
    bool started_ = false;
    bool closed_ = false;
    bool responded_ = false;
    // A policy answer that comes after the load is gone finds it so.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

SoundUrlLoads::~SoundUrlLoads()
{
    for (Load* load : loads_)
        load->forget();
}

std::unique_ptr<SoundStream> SoundUrlLoads::open(const SoundStreamRequest& request, SoundStreamClient& client)
{
    auto load = std::make_unique<Load>(*this, request, client);
    loads_.push_back(load.get());
    return load;
}

void SoundUrlLoads::service(URLTransport* transport)
{
    // A start may close loads or (through a Sound's listener) open new ones: those wait.
    std::vector<Load*> waiting;
    std::copy_if(loads_.begin(), loads_.end(), std::back_inserter(waiting), [](const Load* load) { return load->waiting(); });
    for (Load* load : waiting) {
        if (std::find(loads_.begin(), loads_.end(), load) != loads_.end() && load->waiting())
            load->start(transport);
    }
}

bool SoundUrlLoads::needsNoPolicy(const player::SecurityContext* context)
{
    return !context || context->isApplicationDomain() || context->hasTrustedDomain() ||
           context->sandboxType() == player::SandboxType::application || context->sandboxType() == player::SandboxType::localTrusted;
}

} // namespace api
