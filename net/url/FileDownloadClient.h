#pragma once

#include "net/url/URLStreamProvider.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// Answers whether content at requesterUrl may read targetUrl's data; the answer may come at once
// or on a later turn, on the calling thread.
using AccessCheck = std::function<void(const std::string& requesterUrl, const std::string& targetUrl,
                                       std::function<void(bool allowed)> answer)>;

// Creates the file that takes target's new contents, beside it ("<target's folder>/<prefix>" and
// six random characters), with the mode the target has, or, without a target, the mode a new file
// gets; part receives its path. The descriptor, or -1.
int createFileBeside(const std::string& target, const char* prefix, std::string& part);

// One download into a file the user named: the response is written beside the target and moved
// over it only once whole, so a failed or refused transfer leaves the target as it was. The
// transfer starts once the requested URL is allowed; bytes that arrive while the final URL is
// being checked wait in memory. The client hears each outcome once, from the provider's calls.
class FileDownloadClient final : private URLStreamProvider::Callback
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void downloadOpened() = 0;
        // Written so far, and the first total the response announced (0 when none).
        virtual void downloadProgressed(uint32_t written, uint32_t total) = 0;
        virtual void downloadCompleted() = 0;
        // 2038 for an I/O failure (an error status included), 2048 for a refused URL.
        virtual void downloadFailed(int32_t errorId) = 0;
    };

    static constexpr int32_t kIoError = 2038;
    static constexpr int32_t kRefused = 2048;
    static constexpr size_t kFirstBufferBytes = 65536;

    FileDownloadClient(Listener& listener, std::string targetPath, std::string requesterUrl, AccessCheck check);
    // Stops the transfer; a partly written file goes.
    ~FileDownloadClient() override;
    FileDownloadClient(const FileDownloadClient&) = delete;
    FileDownloadClient& operator=(const FileDownloadClient&) = delete;

    // Hands the request to the provider and asks for the URL; the transfer starts on approval.
    void load(std::unique_ptr<URLStreamProvider> provider, const URLStreamRequest& request);
    // Ends the download without telling the listener.
    void cancel();
    bool ended() const { return ended_; }
    uint32_t bytesWritten() const { return written_; }

private:
    void release() override {}
    void startTransfer() override;
    void reportHeaderRefusal(const char*) override {}
    bool onOpen() override;
    void onResponseHeaders(const HttpHeaders* headers, int32_t status) override;
    void setBytesTotal(int64_t total) override;
    bool checkUrl(const char* url) override;
    void onData(const uint8_t* bytes, int32_t length) override;
    void onComplete() override;
    void onFail() override;
    void detach() override {}

    void answered(bool allowed, bool finalCheck);
    void write(const uint8_t* bytes, size_t length);
    void finishWrite();
    void fail(int32_t errorId);
    void discardPart();

    Listener& listener_;
    std::string target_;
    std::string requesterUrl_;
    AccessCheck check_;
    std::unique_ptr<URLStreamProvider> provider_;
    std::string requestedUrl_;
    // The file written beside the target, and its name.
    std::FILE* writer_ = nullptr;
    std::string part_;
    bool buffering_ = false;
    bool transferDone_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::vector<uint8_t> buffer_;
    uint32_t written_ = 0;
    uint32_t total_ = 0;
    bool totalKnown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace net
