#pragma once

#include "player/SkellanString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PlatformEvent;

namespace cfnet {
class HttpStream;
struct HttpMessage;
} // namespace cfnet

// A small blocking HTTP client over the platform HTTP stream, for callers that cannot go through
// URL streams: short POSTs read back with a time limit, and one large streamed request polled
// for its status and the bytes written.
class PlatformHttpRequest
{
public:
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuorvelTarnyx/19.0";
    static constexpr int64_t kReadLimitMs = 10000;
    static constexpr uint64_t kPollNanoseconds = 20000000;

    // clockMs reads the player's millisecond clock; with a gate, post, read and close never overlap.
    PlatformHttpRequest(std::function<int64_t()> clockMs, bool gated);
    ~PlatformHttpRequest();
    PlatformHttpRequest(const PlatformHttpRequest&) = delete;
    PlatformHttpRequest& operator=(const PlatformHttpRequest&) = delete;

    bool post(const char* host, const char* path, int32_t port, const uint8_t* body, size_t bodyLength, bool secure,
              const char* contentType);
    // Bytes read (1 to capacity), or -1 at the end, on an error, while closing or after the time limit.
    int32_t read(uint8_t* buffer, size_t capacity);
    void close();
    // Closes for good without waiting: a post or read running on another thread ends at its next
    // poll, and every later one at once, even one that a race with this lets begin after it.
    void cancel();

    bool configure(const char* host, int32_t port, bool secure);
    bool openRequest(const char* path, const char* headerText, uint32_t contentLength, const char* method);
    bool appendBody(const uint8_t* bytes, size_t length);
    // 0 when the stream opened, 1 when it failed (the request is then closed).
    int startStreamed();

    int32_t status() const { return status_.load(); }
    uint64_t bytesWritten() const;
    void setManageCookies(bool manage) { manageCookies_ = manage; }

    const player::SkellanString& responseHeaderText() const { return responseHeaderText_; }
    const player::SkellanString& location() const { return location_; }
    const player::SkellanString& responseBody() const { return responseBody_; }
    player::SkellanString userAgent;

private:
    std::string urlFor(const char* path) const;
    void parseResponseHeader();
    void onStreamedEvent(uint32_t event);
    void closeLocked();
    bool ending() const { return closing_ || cancelled_; }

    // Polled from the player thread while the upload thread's run loop sets it.
    std::atomic<int32_t> status_ = 0;
    std::unique_ptr<cfnet::HttpMessage> request_;
    std::unique_ptr<cfnet::HttpStream> stream_;
    player::SkellanString host_;
    player::SkellanString responseHeaderText_;
    player::SkellanString location_;
    player::SkellanString responseBody_;
    int32_t port_ = 0;
    bool secure_ = false;
    std::vector<uint8_t> bodyBuffer_;
    bool hasBodyBuffer_ = false;
    size_t bodyLength_ = 0;
    bool awaitingRead_ = false;
    bool manageCookies_ = true;
    std::function<int64_t()> clockMs_;
    // Read by post and read on another thread while close runs.
    std::atomic<bool> closing_ = false;
    std::atomic<bool> cancelled_ = false;
    std::unique_ptr<PlatformEvent> gate_;
};

} // namespace platform
