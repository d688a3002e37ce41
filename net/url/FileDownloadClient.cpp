#include "net/url/FileDownloadClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace net {

namespace {

// Progress goes out only once more than this much is written: a few bytes say nothing yet.
constexpr uint32_t kQuietBytes = 11;

} // namespace

FileDownloadClient::FileDownloadClient(Listener& listener, std::string targetPath, std::string requesterUrl, AccessCheck check)
    : listener_(listener), target_(std::move(targetPath)), requesterUrl_(std::move(requesterUrl)), check_(std::move(check))
{
}

FileDownloadClient::~FileDownloadClient()
{
    *alive_ = false;
    cancel();
}

void FileDownloadClient::load(std::unique_ptr<URLStreamProvider> provider, const URLStreamRequest& request)
{
    provider_ = std::move(provider);
    requestedUrl_ = request.url;
    if (!provider_)
        return fail(kIoError);
    provider_->client = this;
    provider_->setRequest(request);
    if (!provider_->isAvailable())
        return fail(kIoError);
    if (!check_)
        return fail(kRefused);
    check_(requesterUrl_, requestedUrl_, [this, alive = alive_](bool allowed) {
        if (*alive)
            answered(allowed, false);
    });
}

void FileDownloadClient::cancel()
{
    if (provider_) {
        provider_->client = nullptr;
        provider_->close();
    }
    ended_ = true;
    discardPart();
}

void FileDownloadClient::answered(bool allowed, bool finalCheck)
{
    if (ended_)
        return;
    if (!allowed)
        return fail(kRefused);
    if (!finalCheck) {
        startTransfer();
        return;
    }
    // The final URL may be read: what waited in memory goes to the file.
    buffering_ = false;
    std::vector<uint8_t> waiting = std::move(buffer_);
    buffer_ = {};
    if (!waiting.empty())
        onData(waiting.data(), int32_t(waiting.size()));
    if (transferDone_ && !ended_)
        onComplete();
}

void FileDownloadClient::startTransfer()
{
    if (started_ || ended_ || !provider_)
        return;
    started_ = true;
    provider_->start();
}

bool FileDownloadClient::onOpen()
{
    if (ended_)
        return false;
    listener_.downloadOpened();
    return true;
}

void FileDownloadClient::onResponseHeaders(const HttpHeaders*, int32_t) {}

void FileDownloadClient::setBytesTotal(int64_t total)
{
    if (totalKnown_ || total <= 0)
        return;
    totalKnown_ = true;
    total_ = uint32_t(std::min<int64_t>(total, UINT32_MAX));
}

bool FileDownloadClient::checkUrl(const char* url)
{
    if (ended_)
        return false;
    const std::string tested = finalUrlAsTested(url, requestedUrl_);
    buffering_ = true;
    check_(requesterUrl_, tested, [this, alive = alive_](bool allowed) {
        if (*alive)
            answered(allowed, true);
    });
    return !ended_;
}

void FileDownloadClient::onData(const uint8_t* bytes, int32_t length)
{
    if (ended_ || length <= 0)
        return;
    // An error answer's body is not the file.
    if (provider_ && !provider_->isSuccessStatus())
        return;
    if (buffering_) {
        const size_t need = buffer_.size() + size_t(length);
        if (need > buffer_.capacity()) {
            size_t capacity = std::max(buffer_.capacity(), kFirstBufferBytes);
            while (capacity < need)
                capacity += capacity / 4;
            buffer_.reserve(capacity);
        }
        buffer_.insert(buffer_.end(), bytes, bytes + length);
        return;
    }
    write(bytes, size_t(length));
}

namespace {

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    }
    return 022;
}

} // namespace

int createFileBeside(const std::string& target, const char* prefix, std::string& part)
{
    // Beside the target, so that the move into place is a rename on one file system.
    const size_t slash = target.rfind('/');
    part = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + prefix + "XXXXXX";
    const int descriptor = ::mkostemp(part.data(), O_CLOEXEC);
    if (descriptor < 0) {
        part.clear();
        return -1;
    }
    // mkostemp makes the file private; the file it replaces keeps what others may do with it.
    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~currentUmask();
    ::fchmod(descriptor, mode);
    return descriptor;
}

void FileDownloadClient::write(const uint8_t* bytes, size_t length)
{
    if (!writer_) {
        const int descriptor = createFileBeside(target_, ".download-", part_);
        if (descriptor < 0)
            return fail(kIoError);
        writer_ = ::fdopen(descriptor, "wb");
        if (!writer_) {
            ::close(descriptor);
            return fail(kIoError);
        }
    }
    if (length && std::fwrite(bytes, 1, length, writer_) != length)
        return fail(kIoError);
    written_ = uint32_t(std::min<uint64_t>(uint64_t(written_) + length, UINT32_MAX));
    if (written_ > kQuietBytes)
        listener_.downloadProgressed(written_, total_);
}

void FileDownloadClient::onComplete()
{
    if (ended_)
        return;
    transferDone_ = true;
    if (buffering_)
        return;
    if (provider_ && !provider_->isSuccessStatus())
        return fail(kIoError);
    finishWrite();
}

void FileDownloadClient::finishWrite()
{
    // An empty answer is an empty file.
    if (!writer_)
        write(nullptr, 0);
    if (ended_)
        return;
    const bool flushed = std::fflush(writer_) == 0 && ::fsync(::fileno(writer_)) == 0;
    const bool closed = std::fclose(writer_) == 0;
    writer_ = nullptr;
    if (!flushed || !closed || ::rename(part_.c_str(), target_.c_str()) != 0)
        return fail(kIoError);
    part_.clear();
    // Where the file came from, for whoever opens it later; a file system without the attribute
    // keeps the file without it.
    if (!requesterUrl_.empty())
        ::setxattr(target_.c_str(), "user.xdg.origin.url", requesterUrl_.data(), requesterUrl_.size(), 0);
    ended_ = true;
    listener_.downloadCompleted();
}

void FileDownloadClient::onFail()
{
    if (ended_)
        return;
    fail(kIoError);
}

void FileDownloadClient::fail(int32_t errorId)
{
    if (ended_)
        return;
    ended_ = true;
    if (provider_) {
        provider_->client = nullptr;
        provider_->close();
    }
    discardPart();
    listener_.downloadFailed(errorId);
}

void FileDownloadClient::discardPart()
{
    if (writer_) {
        std::fclose(writer_);
        writer_ = nullptr;
    }
    if (!part_.empty()) {
        ::unlink(part_.c_str());
        part_.clear();
    }
}

} // namespace net
