#include "net/rtmp/RtmptTunnel.h"

#include "net/security/IpAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

namespace net::rtmp {

namespace {

constexpr size_t kIdentLimit = 40;
constexpr char kPipeliningHeader[] = "x-rtmpt-max-pipelined-requests";

void pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(RtmptTunnel::kPollSleepMs));
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// An address the server names for itself is taken only when its host name resolves to it: an
// answer cannot send the tunnel to a host of the server's choosing.
bool resolvesTo(const std::string& host, const IpAddress& address)
{
    IpAddress literal;
    if (literal.parse(host, false))
        return literal.family == address.family && literal.bytes == address.bytes;
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0)
        return false;
    bool found = false;
    for (addrinfo* entry = results; entry && !found; entry = entry->ai_next) {
        IpAddress resolved;
        found = resolved.fromSocketAddress(entry->ai_addr) && resolved.family == address.family && resolved.bytes == address.bytes;
    }
    freeaddrinfo(results);
    return found;
}

} // namespace

RtmptTunnel::RtmptTunnel(Clock clock, HttpPosts posts, std::function<bool()> closed, std::function<void()> wantIdle)
    : clock_(std::move(clock)), posts_(std::move(posts)), closed_(std::move(closed)), wantIdle_(std::move(wantIdle))
{
}

RtmptTunnel::~RtmptTunnel()
{
    dropPending();
}

int32_t RtmptTunnel::pipeliningLimitOf(const std::string& headerText)
{
    const size_t nameLength = sizeof kPipeliningHeader - 1;
    for (size_t at = 0; at + nameLength <= headerText.size(); ++at) {
        if (at > 0 && headerText[at - 1] != '\n')
            continue;
        size_t i = 0;
        while (i < nameLength && lower(headerText[at + i]) == kPipeliningHeader[i])
            ++i;
        if (i < nameLength)
            continue;
        size_t cursor = at + nameLength;
        if (cursor >= headerText.size() || headerText[cursor] != ':')
            continue;
        ++cursor;
        while (cursor < headerText.size() && headerText[cursor] == ' ')
            ++cursor;
        int64_t value = 0;
        bool digits = false;
        while (cursor < headerText.size() && headerText[cursor] >= '0' && headerText[cursor] <= '9' && value < INT32_MAX) {
            value = value * 10 + (headerText[cursor++] - '0');
            digits = true;
        }
        return digits && value > 0 && value <= INT32_MAX ? int32_t(value) : 0;
    }
    return 0;
}

int32_t RtmptTunnel::pollIntervalOf(uint8_t intervalByte)
{
    if ((intervalByte & 1) == 0)
        return -1;
    return int32_t(intervalByte & 0xFE) * 16;
}

bool RtmptTunnel::hasSession() const
{
    std::lock_guard<std::mutex> guard(sessionLock_);
    return !sessionId_.empty();
}

std::string RtmptTunnel::identify(const std::string& host, int32_t port)
{
    std::unique_ptr<HttpPost> post = posts_();
    const uint8_t zero = 0;
    std::string answer;
    if (activate(post.get()) && post->post(host, port, "/qfv/ident2", &zero, 1, false, contentType_)) {
        uint8_t byte = 0;
        while (answer.size() < kIdentLimit && post->read(&byte, 1) == 1 && byte != '\n')
            answer.push_back(char(byte));
    }
    {
        std::lock_guard<std::mutex> guard(activeLock_);
        activePost_ = nullptr;
    }
    post->close();
    IpAddress address;
    if (!address.parse(answer, false) || !resolvesTo(host, address))
        return host;
    return answer;
}

bool RtmptTunnel::activate(HttpPost* post)
{
    // markFailed sets the flag before it looks for the active post: a post made active after that
    // look would never be closed and would run to the client's time limit.
    std::lock_guard<std::mutex> guard(activeLock_);
    if (failed_ || closed_())
        return false;
    activePost_ = post;
    return true;
}

bool RtmptTunnel::openSession(const std::string& host, int32_t port, bool secure)
{
    std::unique_ptr<HttpPost> post = posts_();
    const uint8_t zero = 0;
    std::string id;
    bool ended = false;
    if (activate(post.get()) && post->post(host, port, "/open/1", &zero, 1, secure, contentType_)) {
        uint8_t byte = 0;
        while (!closed_() && id.size() <= kMaxSessionId && post->read(&byte, 1) == 1) {
            if (byte == '\n') {
                ended = true;
                break;
            }
            id.push_back(char(byte));
        }
    }
    const bool opened = ended && !id.empty() && !closed_();
    if (opened) {
        if (const int32_t limit = pipeliningLimitOf(post->responseHeaderText()); limit > 0)
            pipeliningLimit_ = limit;
        std::lock_guard<std::mutex> guard(sessionLock_);
        sessionId_ = id;
    }
    {
        std::lock_guard<std::mutex> guard(activeLock_);
        activePost_ = nullptr;
    }
    post->close();
    return opened;
}

bool RtmptTunnel::open(const std::string& host, int32_t port, bool secure)
{
    close();
    if (!posts_)
        return false;
    std::string used = secure ? host : identify(host, port);
    bool opened = !closed_() && openSession(used, port, secure);
    if (!opened && used != host && !failed_ && !closed_()) {
        used = host;
        opened = openSession(used, port, secure);
    }
    if (!opened) {
        std::lock_guard<std::mutex> guard(sessionLock_);
        sessionId_.clear();
        return false;
    }
    host_ = used;
    port_ = port;
    secure_ = secure;
    return true;
}

int32_t RtmptTunnel::request(const char* command, const uint8_t* body, size_t length)
{
    // The request about to go counts too: never more than the server's limit unanswered.
    while (outstanding_ >= pipeliningLimit_ && !failed_ && !closed_())
        pause();
    // A tunnel that ended while this waited takes no number: its close request has the next one.
    if (failed_ || closed_())
        return -1;
    std::lock_guard<std::mutex> hold(postLock_);
    std::string path;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        if (sessionId_.empty())
            return -1;
        path = std::string(command) + "/" + sessionId_ + "/" + std::to_string(counter_++);
    }
    std::unique_ptr<HttpPost> post = posts_();
    const bool posted = activate(post.get()) && post->post(host_, port_, path, body, length, secure_, contentType_);
    {
        std::lock_guard<std::mutex> guard(activeLock_);
        activePost_ = nullptr;
    }
    if (posted) {
        std::lock_guard<std::mutex> guard(pendingLock_);
        pending_.push_back({std::move(post), true});
        ++outstanding_;
    }
    return posted ? int32_t(length) : -1;
}

int32_t RtmptTunnel::idle()
{
    if (outstanding_ > 0)
        return 0;
    const uint8_t zero = 0;
    return request("/idle", &zero, 1);
}

int32_t RtmptTunnel::readOnce(uint8_t* buffer, size_t capacity)
{
    if (!current_) {
        std::unique_lock<std::mutex> guard(pendingLock_);
        if (pending_.empty()) {
            guard.unlock();
            if (clock_() - pollTime_ >= pollInterval_)
                wantIdle_();
            return 0;
        }
        current_ = std::make_unique<Pending>(std::move(pending_.front()));
        pending_.pop_front();
    }
    if (current_->intervalPending) {
        uint8_t interval = 0;
        const int32_t delay = current_->post->read(&interval, 1) == 1 ? pollIntervalOf(interval) : -1;
        if (delay < 0)
            return -1;
        pollInterval_ = uint32_t(delay);
        pollTime_ = clock_();
        current_->intervalPending = false;
    }
    const int32_t got = current_->post->read(buffer, capacity);
    if (got > 0)
        return got;
    std::lock_guard<std::mutex> guard(pendingLock_);
    current_.reset();
    --outstanding_;
    return 0;
}

int32_t RtmptTunnel::read(uint8_t* buffer, size_t capacity)
{
    while (hasSession()) {
        if (failed_.exchange(false))
            return -1;
        const int32_t got = readOnce(buffer, capacity);
        if (got != 0) {
            std::this_thread::yield();
            return got;
        }
        pause();
    }
    return -1;
}

void RtmptTunnel::markFailed()
{
    failed_ = true;
    {
        std::lock_guard<std::mutex> guard(activeLock_);
        if (activePost_)
            activePost_->close();
    }
    // A read waiting for a silent server ends now rather than at the client's time limit.
    std::lock_guard<std::mutex> guard(pendingLock_);
    if (current_)
        current_->post->close();
}

void RtmptTunnel::dropPending()
{
    std::lock_guard<std::mutex> guard(pendingLock_);
    pending_.clear();
    current_.reset();
    outstanding_ = 0;
}

void RtmptTunnel::close()
{
    std::lock_guard<std::mutex> hold(postLock_);
    dropPending();
    if (hasSession()) {
        const uint8_t zero = 0;
        // Posted for the server's sake; its answer is not read.
        std::unique_ptr<HttpPost> post = posts_();
        std::string path;
        {
            std::lock_guard<std::mutex> guard(sessionLock_);
            path = "/close/" + sessionId_ + "/" + std::to_string(counter_);
        }
        post->post(host_, port_, path, &zero, 1, secure_, contentType_);
        post->close();
    }
    std::lock_guard<std::mutex> guard(sessionLock_);
    sessionId_.clear();
    host_.clear();
    port_ = 0;
    secure_ = false;
    counter_ = 0;
    pipeliningLimit_ = 1;
    failed_ = false;
}

} // namespace net::rtmp
