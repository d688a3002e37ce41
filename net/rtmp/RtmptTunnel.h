#pragma once

#include "net/rtmp/TransportOptions.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace net::rtmp {

// The RTMP byte stream of one transport carried over HTTP(S) POSTs: a session opened with
// "/open/1", bytes posted with "/send", idle polls with "/idle", each answered by an interval
// byte and the server's bytes. Requests are pipelined up to the server's limit and their answers
// are read strictly in request order, so the stream stays ordered. The send side posts (on the
// transport's send thread), the receive side reads (on its receive thread).
class RtmptTunnel {
public:
    using Clock = std::function<uint32_t()>;
    static constexpr size_t kMaxSessionId = 31;
    static constexpr int32_t kPollSleepMs = 20;

    // `closed` tells whether the transport closed; `wantIdle` asks its send loop for an idle poll.
    RtmptTunnel(Clock clock, HttpPosts posts, std::function<bool()> closed, std::function<void()> wantIdle);
    ~RtmptTunnel();
    RtmptTunnel(const RtmptTunnel&) = delete;
    RtmptTunnel& operator=(const RtmptTunnel&) = delete;

    void setContentType(std::string type) { contentType_ = std::move(type); }
    // Opens a session; a plain tunnel first asks the server for its address.
    bool open(const std::string& host, int32_t port, bool secure);
    // Ends the session (posts "/close") and forgets it. Not while the receive side reads.
    void close();
    // Posts one request of the session: the body's length, or -1.
    int32_t request(const char* command, const uint8_t* body, size_t length);
    int32_t send(const uint8_t* bytes, size_t length) { return request("/send", bytes, length); }
    // 0 while answers are outstanding, else an "/idle" request's result.
    int32_t idle();
    // The server's bytes: a count, 0 for none yet, -1 when the tunnel failed or the server's
    // answer broke the rules.
    int32_t read(uint8_t* buffer, size_t capacity);
    // The transport closed: the next read ends the receive side.
    void markFailed();

    bool hasSession() const;
    const std::string& host() const { return host_; }
    int32_t pipeliningLimit() const { return pipeliningLimit_; }
    uint32_t pollIntervalMs() const { return pollInterval_; }

    // The limit an open answer's header text sets: its "X-RTMPT-Max-Pipelined-Requests" above 0, else 0.
    static int32_t pipeliningLimitOf(const std::string& headerText);
    // The delay an interval byte asks for; -1 for a byte that breaks the rules (even).
    static int32_t pollIntervalOf(uint8_t intervalByte);

private:
    struct Pending {
        std::unique_ptr<HttpPost> post;
        bool intervalPending = true;
    };

    bool openSession(const std::string& host, int32_t port, bool secure);
    std::string identify(const std::string& host, int32_t port);
    void dropPending();
    // The post that markFailed closes; false, and nothing active, once the tunnel ended.
    bool activate(HttpPost* post);
    int32_t readOnce(uint8_t* buffer, size_t capacity);

    Clock clock_;
    HttpPosts posts_;
    std::function<bool()> closed_;
    std::function<void()> wantIdle_;
    std::string host_;
    int32_t port_ = 0;
    bool secure_ = false;
    int64_t counter_ = 0;
    std::atomic<bool> failed_ {false};
    // Serialises posting; the receive side never takes it.
    std::mutex postLock_;
    mutable std::mutex sessionLock_;
    std::string sessionId_;
    std::mutex pendingLock_;
    std::deque<Pending> pending_;
    // Outstanding answers, the one being read among them.
    std::atomic<int32_t> outstanding_ {0};
    // Read by the receive side only.
    std::unique_ptr<Pending> current_;
    std::atomic<uint32_t> pollInterval_ {0};
    uint32_t pollTime_ = 0;
    // The request being posted, closable from another thread while it runs.
    std::mutex activeLock_;
    HttpPost* activePost_ = nullptr;
    std::string contentType_ = "application/x-qfv";
    std::atomic<int32_t> pipeliningLimit_ {1};
};

} // namespace net::rtmp
