#pragma once

#include "net/url/MultipartUploadBody.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace cfnet {
class HttpStream;
}

// A file upload: the file posted as a multipart form (or its bytes alone for a raw upload) over
// the platform HTTP stream, the body streamed from the file as the request goes out. poll(),
// called on the main thread each step, tells the listener how far the upload got and, once, its
// outcome.
class HttpFileUpload
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void opened() = 0;
        // sent never exceeds total, the file's size.
        virtual void progressed(uint64_t sent, uint64_t total) = 0;
        virtual void completed(int32_t status, const std::string& response) = 0;
        // status 0: the upload failed before any answer.
        virtual void failed(int32_t status, const std::string& response) = 0;
    };

    struct Request
    {
        std::string url;
        // "POST" when empty.
        std::string method;
        // Lines of their own after the content type, each led by CR LF.
        std::string extraHeaders;
        std::string userAgent;
        std::string fieldName = "Filedata";
        std::string fileName;
        std::string path;
        // URL-encoded name=value pairs sent as form fields.
        std::string postData;
        // The file's bytes alone, typed by the first line of extraHeaders.
        bool unencoded = false;
        bool manageCookies = true;
    };

    // The form's boundaries are drawn from random.
    explicit HttpFileUpload(Listener& listener, net::MultipartUploadBody::RandomSource random = net::MultipartUploadBody::systemRandom);
    ~HttpFileUpload();
    HttpFileUpload(const HttpFileUpload&) = delete;
    HttpFileUpload& operator=(const HttpFileUpload&) = delete;

    // A failure to start is told by the next poll, as any other.
    void start(const Request& request);
    void poll();
    // The next poll tells a failure.
    void cancel();
    bool active() const { return active_; }
    // The final response's header lines ("Name: value\r\n" each), once it has come.
    const std::string& responseHeaders() const { return responseHeaders_; }

private:
    void send();
    void onEvent(uint32_t event);
    void fail();

    Listener& listener_;
    net::MultipartUploadBody::RandomSource random_;
    Request request_;
    // Requests sent for this upload: each time the file held the boundary, another goes.
    int attempts_ = 0;
    std::unique_ptr<cfnet::HttpStream> stream_;
    // Shared with the network thread, which reads the body while the request goes out.
    std::shared_ptr<net::MultipartUploadBody> body_;
    uint64_t fileSize_ = 0;
    uint64_t sent_ = 0;
    int32_t status_ = 0;
    std::string response_;
    std::string responseHeaders_;
    bool active_ = false;
    bool openPending_ = false;
    bool ended_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform
