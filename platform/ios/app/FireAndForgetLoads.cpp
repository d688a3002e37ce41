#include "platform/ios/app/FireAndForgetLoads.h"

namespace platform {

class FireAndForgetLoads::Load final : public api::URLTransportClient
{
public:
    void start(api::URLTransport& transport, const api::URLTransportRequest& request) { stream_ = transport.start(request, *this); }
    bool ended() const { return ended_; }

private:
    void opened() override {}
    void received(const uint8_t*, size_t, uint64_t) override {}
    void response(int32_t, const std::vector<std::pair<std::string, std::string>>&, const std::string&) override {}
    void finished(bool) override { ended_ = true; }

    std::unique_ptr<api::URLTransportLoad> stream_;
    bool ended_ = false;
};

FireAndForgetLoads::FireAndForgetLoads(api::URLTransport& transport) : transport_(transport) {}

FireAndForgetLoads::~FireAndForgetLoads() = default;

void FireAndForgetLoads::send(const api::URLTransportRequest& request)
{
    loads_.push_back(std::make_unique<Load>());
    loads_.back()->start(transport_, request);
}

void FireAndForgetLoads::service()
{
    loads_.remove_if([](const std::unique_ptr<Load>& load) { return load->ended(); });
}

} // namespace platform
