// A tunnel server's answers, whatever they hold, through the tunnel: the identification, the
// session id with the open answer's header text, then the answers to sends and idle polls, each
// an interval byte and the server's bytes. Reads never report more than was asked for, and a
// session id never exceeds its limit.

#include "net/rtmp/RtmptTunnel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Answers cut from the input: each a length byte and that many bytes.
struct Answers {
    std::vector<std::string> list;
    size_t next = 0;
};

class AnswerPost final : public net::rtmp::HttpPost {
public:
    explicit AnswerPost(Answers& answers) : answers_(answers) {}
    bool post(const std::string&, int32_t, const std::string&, const uint8_t*, size_t, bool, const std::string&) override
    {
        if (answers_.next >= answers_.list.size())
            return false;
        body_ = answers_.list[answers_.next++];
        return true;
    }
    int32_t read(uint8_t* buffer, size_t capacity) override
    {
        if (at_ >= body_.size())
            return -1;
        const size_t taken = std::min(capacity, body_.size() - at_);
        std::memcpy(buffer, body_.data() + at_, taken);
        at_ += taken;
        return int32_t(taken);
    }
    void close() override {}
    std::string responseHeaderText() const override { return body_; }

private:
    Answers& answers_;
    std::string body_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Answers answers;
    for (size_t at = 0; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        answers.list.emplace_back(reinterpret_cast<const char*>(data + at + 1), length);
        at += 1 + length;
    }
    uint32_t now = 0;
    std::unique_ptr<net::rtmp::RtmptTunnel> tunnel;
    tunnel = std::make_unique<net::rtmp::RtmptTunnel>(
        [&now] { return now += 1000; }, [&answers] { return std::make_unique<AnswerPost>(answers); }, [] { return false; },
        [&] {
            if (answers.next >= answers.list.size() || tunnel->idle() < 0)
                tunnel->markFailed();
        });
    if (!tunnel->open("127.0.0.1", 80, false))
        return 0;
    if (tunnel->pipeliningLimit() < 1)
        std::abort();
    const uint8_t bytes[3] = {3, 0, 0};
    if (tunnel->send(bytes, sizeof bytes) != int32_t(sizeof bytes))
        return 0;
    uint8_t buffer[64];
    for (;;) {
        const int32_t got = tunnel->read(buffer, sizeof buffer);
        if (got > int32_t(sizeof buffer) || got == 0)
            std::abort();
        if (got < 0)
            break;
    }
    tunnel->close();
    if (tunnel->hasSession())
        std::abort();
    return 0;
}
