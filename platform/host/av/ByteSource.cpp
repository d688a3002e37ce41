#include "platform/host/av/ByteSource.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform::av {

void ReadInterrupt::bindToCurrentThread()
{
    keepAlive_ = ns::Timer::scheduled(3600, true, [](ns::Timer&) {});
    std::lock_guard hold(lock_);
    loop_ = &ns::RunLoop::current();
}

void ReadInterrupt::unbind()
{
    {
        std::lock_guard hold(lock_);
        loop_ = nullptr;
    }
    if (keepAlive_)
        keepAlive_->invalidate();
    keepAlive_.reset();
    ns::RunLoop::current().removeAllSources();
}

void ReadInterrupt::fire()
{
    fired_.store(true);
    std::lock_guard hold(lock_);
    if (loop_)
        loop_->perform([] {}, {ns::RunLoop::kDefaultMode});
}

std::string urlScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
        scheme.push_back(char(std::tolower(c)));
    }
    return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

namespace {

class HttpByteSource final : public ByteSource
{
public:
    HttpByteSource(const std::string& url, ReadInterrupt& interrupt) : stream_(request(url)), interrupt_(interrupt)
    {
        stream_.setClient([](cfnet::HttpStream::Event) {}, ns::RunLoop::current(), {ns::RunLoop::kDefaultMode});
        failed_ = !stream_.open();
    }
    ~HttpByteSource() override { stream_.close(); }

    int32_t read(uint8_t* buffer, int32_t capacity) override
    {
        while (position_ >= int64_t(body_.size()))
            if (!receive())
                return failed_ ? -1 : 0;
        const int32_t count = int32_t(std::min<int64_t>(capacity, int64_t(body_.size()) - position_));
        std::memcpy(buffer, body_.data() + position_, size_t(count));
        position_ += count;
        return count;
    }

    int64_t seek(int64_t position) override
    {
        if (position < 0)
            return -1;
        // A position past what arrived is reached by reading up to it.
        while (position > int64_t(body_.size()))
            if (!receive())
                return -1;
        position_ = position;
        return position_;
    }

    int64_t size() override
    {
        while (!stream_.responseHeaderComplete())
            if (!receive())
                break;
        if (ended_)
            return int64_t(body_.size());
        return stream_.expectedLength();
    }

private:
    static cfnet::HttpMessage request(const std::string& url)
    {
        cfnet::HttpMessage message;
        message.url = url;
        message.timeoutSeconds = 30;
        return message;
    }

    // More body bytes; false at the end, on failure or when interrupted.
    bool receive()
    {
        if (ended_ || failed_)
            return false;
        uint8_t chunk[cfnet::HttpStream::kChunkBytes];
        for (;;) {
            if (interrupt_.fired())
                return false;
            if (stream_.responseHeaderComplete() && !checkedStatus_) {
                checkedStatus_ = true;
                const int32_t status = stream_.responseStatus();
                if (status < 200 || status > 299) {
                    failed_ = true;
                    return false;
                }
            }
            const int64_t count = stream_.read(chunk, sizeof chunk);
            if (count > 0) {
                body_.insert(body_.end(), chunk, chunk + count);
                return true;
            }
            switch (stream_.status()) {
            case cfnet::HttpStream::Status::atEnd:
                ended_ = true;
                return false;
            case cfnet::HttpStream::Status::error:
            case cfnet::HttpStream::Status::closed:
                failed_ = true;
                return false;
            default:
                break;
            }
            ns::RunLoop::current().runMode(ns::RunLoop::kDefaultMode, ns::RunLoop::kForever, true);
        }
    }

    cfnet::HttpStream stream_;
    ReadInterrupt& interrupt_;
    std::vector<uint8_t> body_;
    int64_t position_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool checkedStatus_ = false;
};

} // namespace

std::unique_ptr<ByteSource> openHttpSource(const std::string& url, ReadInterrupt& interrupt)
{
    return std::make_unique<HttpByteSource>(url, interrupt);
}

} // namespace platform::av
