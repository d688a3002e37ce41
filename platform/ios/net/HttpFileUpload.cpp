#include "platform/ios/net/HttpFileUpload.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/foundation/RunLoop.h"

#include <algorithm>

namespace platform {

namespace {

// A file holding one random boundary is chance; one holding each of these many is not.
constexpr int kMostAttempts = 4;

// "Name: value" lines, each led by CR LF, as header fields.
void addHeaderLines(const std::string& text, cfnet::HttpFields& fields)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find("\r\n", start), text.size());
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            fields.emplace_back(line.substr(0, colon), value == std::string::npos ? std::string() : line.substr(value));
        }
        start = end + 2;
    }
}

} // namespace

HttpFileUpload::HttpFileUpload(Listener& listener, net::MultipartUploadBody::RandomSource random)
    : listener_(listener), random_(random)
{
}

HttpFileUpload::~HttpFileUpload()
{
    *alive_ = false;
    if (stream_)
        stream_->close();
}

void HttpFileUpload::fail()
{
    if (stream_)
        stream_->close();
    failed_ = done_ = true;
}

void HttpFileUpload::start(const Request& request)
{
    active_ = true;
    openPending_ = done_ = failed_ = false;
    sent_ = 0;
    request_ = request;
    attempts_ = 0;
    send();
}

void HttpFileUpload::send()
{
    const Request& request = request_;
    ended_ = false;
    status_ = 0;
    response_.clear();
    ++attempts_;
    body_ = std::make_shared<net::MultipartUploadBody>();
    if (request.path.empty() || !body_->setFile(request.path))
        return fail();
    fileSize_ = body_->fileSize();

    cfnet::HttpMessage message;
    message.method = request.method.empty() ? "POST" : request.method;
    message.url = request.url;
    message.manageCookies = request.manageCookies;
    std::string contentType;
    if (request.unencoded) {
        body_->makeUnencoded();
        const size_t firstEnd = std::min(request.extraHeaders.find("\r\n"), request.extraHeaders.size());
        contentType = request.extraHeaders.substr(0, firstEnd);
        addHeaderLines(request.extraHeaders.substr(firstEnd), message.headers);
    } else {
        if (!body_->makeBoundary(random_))
            return fail();
        contentType = body_->contentType("");
        body_->makePrefix(request.fileName, request.fieldName, request.postData);
        body_->makeSuffix();
        addHeaderLines(request.extraHeaders, message.headers);
    }
    if (!contentType.empty())
        message.headers.emplace(message.headers.begin(), "Content-Type", contentType);
    if (!request.userAgent.empty())
        message.headers.emplace_back("User-Agent", request.userAgent);
    message.bodyLength = body_->totalLength();
    message.bodySource = [body = body_](uint8_t* buffer, size_t capacity) { return body->read(buffer, capacity); };

    stream_ = std::make_unique<cfnet::HttpStream>(std::move(message));
    stream_->setClient([this, alive = alive_](cfnet::HttpStream::Event event) {
        if (*alive)
            onEvent(event);
    }, ns::RunLoop::current(), {ns::RunLoop::kCommonModes});
    if (!stream_->open())
        return fail();
    openPending_ = openPending_ || attempts_ == 1;
}

void HttpFileUpload::onEvent(uint32_t event)
{
    if (!stream_ || done_)
        return;
    switch (event) {
    case cfnet::HttpStream::openCompletedEvent:
        status_ = stream_->responseStatus();
        responseHeaders_.clear();
        for (const auto& [name, value] : stream_->responseFields())
            responseHeaders_ += name + ": " + value + "\r\n";
        return;
    case cfnet::HttpStream::bytesAvailableEvent: {
        uint8_t chunk[cfnet::HttpStream::kChunkBytes];
        int64_t count;
        while ((count = stream_->read(chunk, sizeof chunk)) > 0)
            response_.append(reinterpret_cast<const char*>(chunk), size_t(count));
        return;
    }
    case cfnet::HttpStream::endEvent:
        ended_ = true;
        return;
    case cfnet::HttpStream::errorEvent:
        // The form would have ended inside the file: it goes again under a new boundary.
        if (body_->holdsBoundary() && attempts_ < kMostAttempts) {
            stream_->close();
            send();
            return;
        }
        fail();
        return;
    default:
        return;
    }
}

void HttpFileUpload::poll()
{
    if (!active_)
        return;
    // A handler may end this upload from its report: nothing of it is touched after that.
    const std::shared_ptr<bool> alive = alive_;
    if (stream_) {
        if (openPending_) {
            openPending_ = false;
            listener_.opened();
            if (!*alive || !stream_)
                return;
        }
        // A request sent again starts its count from nothing; what was told stands.
        const uint64_t sent = std::min<uint64_t>(stream_->bytesWritten(), fileSize_);
        if (sent > sent_) {
            sent_ = sent;
            listener_.progressed(sent_, fileSize_);
            if (!*alive || !stream_)
                return;
        }
        // An interim answer (100) leaves the upload waiting for the final one.
        if (ended_ && status_ != 100) {
            done_ = true;
            failed_ = status_ < 200 || status_ >= 300;
        }
    }
    if (!done_)
        return;
    active_ = false;
    if (stream_)
        stream_->close();
    stream_.reset();
    body_.reset();
    const std::string response = std::move(response_);
    if (failed_)
        listener_.failed(status_, response);
    else
        listener_.completed(status_, response);
}

void HttpFileUpload::cancel()
{
    if (stream_ && active_)
        fail();
}

} // namespace platform
