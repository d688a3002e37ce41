#include "platform/host/av/ByteSource.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/foundation/FileManager.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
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

// The body of a response as it arrives, every byte kept so the demuxer may seek anywhere in it:
// in memory while small, then in a file of the container's temporary folder (gone from the
// folder as soon as it is open), so a long video does not grow the process. A body the file
// cannot take fails the read.
class BodyStore
{
public:
    static constexpr size_t kMemoryBytes = 8 << 20;

    BodyStore() = default;
    BodyStore(const BodyStore&) = delete;
    BodyStore& operator=(const BodyStore&) = delete;
    ~BodyStore()
    {
        if (file_ >= 0)
            ::close(file_);
    }

    int64_t size() const { return size_; }

    bool append(const uint8_t* bytes, size_t count)
    {
        if (file_ < 0 && memory_.size() + count <= kMemoryBytes) {
            memory_.insert(memory_.end(), bytes, bytes + count);
        } else if ((file_ < 0 && !spill()) || !writeAt(size_, bytes, count)) {
            return false;
        }
        size_ += int64_t(count);
        return true;
    }

    // Bytes at a position below the size; -1 when the file cannot be read.
    int32_t read(int64_t position, uint8_t* buffer, int32_t capacity) const
    {
        const int32_t count = int32_t(std::min<int64_t>(capacity, size_ - position));
        if (file_ < 0) {
            std::memcpy(buffer, memory_.data() + position, size_t(count));
            return count;
        }
        for (;;) {
            const ssize_t got = ::pread(file_, buffer, size_t(count), off_t(position));
            if (got < 0 && errno == EINTR)
                continue;
            return got > 0 ? int32_t(got) : -1;
        }
    }

private:
    bool spill()
    {
        std::string name = ns::FileManager::temporaryDirectory() + "MediaBody.XXXXXX";
        file_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (file_ < 0)
            return false;
        ::unlink(name.c_str());
        if (!writeAt(0, memory_.data(), memory_.size()))
            return false;
        std::vector<uint8_t>().swap(memory_);
        return true;
    }

    bool writeAt(int64_t position, const uint8_t* bytes, size_t count)
    {
        for (size_t written = 0; written < count;) {
            const ssize_t put = ::pwrite(file_, bytes + written, count - written, off_t(position + int64_t(written)));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            written += size_t(put);
        }
        return true;
    }

    std::vector<uint8_t> memory_;
    int file_ = -1;
    int64_t size_ = 0;
};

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
        while (position_ >= body_.size())
            if (!receive())
                return failed_ ? -1 : 0;
        const int32_t count = body_.read(position_, buffer, capacity);
        if (count > 0)
            position_ += count;
        return count;
    }

    int64_t seek(int64_t position) override
    {
        if (position < 0)
            return -1;
        // A position past what arrived is reached by reading up to it.
        while (position > body_.size())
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
            return body_.size();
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
                if (!body_.append(chunk, size_t(count)))
                    failed_ = true;
                return !failed_;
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
    BodyStore body_;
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
