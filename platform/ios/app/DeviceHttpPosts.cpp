#include "platform/ios/app/DeviceHttpPosts.h"

#include "platform/ios/base/PlatformHttpRequest.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {

class DeviceHttpPost final : public net::rtmp::HttpPost {
public:
    // Gated: a close from another thread waits for a running post or read to notice it.
    explicit DeviceHttpPost(std::function<int64_t()> clockMs) : request_(std::move(clockMs), true) {}

    bool post(const std::string& host, int32_t port, const std::string& path, const uint8_t* body, size_t length, bool secure,
              const std::string& contentType) override
    {
        return request_.post(host.c_str(), path.c_str(), port, body, length, secure, contentType.empty() ? nullptr : contentType.c_str());
    }
    int32_t read(uint8_t* buffer, size_t capacity) override { return request_.read(buffer, capacity); }
    // Each post serves one request: once closed, it stays closed.
    void close() override { request_.cancel(); }
    std::string responseHeaderText() const override
    {
        const char* text = request_.responseHeaderText().text();
        return text ? std::string(text) : std::string();
    }

private:
    PlatformHttpRequest request_;
};

} // namespace

net::rtmp::HttpPosts deviceHttpPosts(std::function<int64_t()> clockMs)
{
    return [clockMs = std::move(clockMs)]() -> std::unique_ptr<net::rtmp::HttpPost> { return std::make_unique<DeviceHttpPost>(clockMs); };
}

} // namespace platform
