#include "platform/ios/base/PlatformHttpRequest.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/ios/base/PlatformEvent.h"

#include <cstring>

namespace platform {

namespace {

constexpr size_t kStreamedReadBytes = 1023;

bool isAsciiText(const std::string& text)
{
    for (unsigned char c : text) {
        if (c > 127)
            return false;
    }
    return true;
}

void pause()
{
    host::Clock::current().sleepFor(PlatformHttpRequest::kPollNanoseconds);
}

// Waits on the gate before the work and signals it on every way out.
class GateHold
{
public:
    explicit GateHold(PlatformEvent* gate) : gate_(gate)
    {
        if (gate_)
            gate_->wait(PlatformEvent::kForever);
    }
    ~GateHold()
    {
        if (gate_)
            gate_->signal();
    }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    PlatformEvent* gate_;
};

} // namespace

PlatformHttpRequest::PlatformHttpRequest(std::function<int64_t()> clockMs, bool gated)
    : userAgent(kDefaultUserAgent), clockMs_(std::move(clockMs))
{
    if (gated) {
        gate_ = std::make_unique<PlatformEvent>(this);
        gate_->signal();
    }
}

PlatformHttpRequest::~PlatformHttpRequest()
{
    close();
}

std::string PlatformHttpRequest::urlFor(const char* path) const
{
    return std::string(secure_ ? "https://" : "http://") + (host_.text() ? host_.text() : "") + ":" + std::to_string(port_) + path;
}

bool PlatformHttpRequest::post(const char* host, const char* path, int32_t port, const uint8_t* body, size_t bodyLength, bool secure,
                               const char* contentType)
{
    if (ending())
        return false;
    responseHeaderText_.clear();
    bool opened = false;
    {
        GateHold hold(gate_.get());
        host_.assignCString(host);
        port_ = port;
        secure_ = secure;
        const std::string url = urlFor(path);
        cfnet::HttpMessage message;
        message.method = "POST";
        message.url = url;
        message.manageCookies = manageCookies_;
        if (contentType)
            message.headers.emplace_back("Content-Type", contentType);
        if (body)
            message.body.assign(body, body + bodyLength);
        if (isAsciiText(url)) {
            stream_ = std::make_unique<cfnet::HttpStream>(std::move(message));
            if (stream_->open()) {
                const int64_t started = clockMs_();
                for (;;) {
                    const cfnet::HttpStream::Status state = stream_->status();
                    if (state == cfnet::HttpStream::Status::open || state == cfnet::HttpStream::Status::atEnd) {
                        opened = true;
                        break;
                    }
                    // An answer that never comes fails the request like a read that never ends.
                    if (state == cfnet::HttpStream::Status::error || ending() || clockMs_() - started > kReadLimitMs)
                        break;
                    pause();
                }
            }
        }
        awaitingRead_ = opened;
    }
    if (!opened)
        close();
    return opened && !ending();
}

void PlatformHttpRequest::parseResponseHeader()
{
    status_ = stream_->responseStatus();
    responseHeaderText_.clear();
    for (const auto& [name, value] : stream_->responseFields()) {
        responseHeaderText_.appendCString(name.c_str());
        responseHeaderText_.appendCString(": ");
        responseHeaderText_.appendCString(value.c_str());
        responseHeaderText_.appendCString("\r\n");
        if (name == "Location")
            location_.assignCString(value.c_str());
    }
}

int32_t PlatformHttpRequest::read(uint8_t* buffer, size_t capacity)
{
    GateHold hold(gate_.get());
    awaitingRead_ = false;
    const int64_t started = clockMs_();
    while (stream_ && !ending()) {
        if (stream_->hasBytesAvailable()) {
            if (responseHeaderText_.isEmpty())
                parseResponseHeader();
            const int64_t count = stream_->read(buffer, capacity);
            if (count > 0)
                return int32_t(count);
            if (count < 0)
                return -1;
            if (clockMs_() - started > kReadLimitMs)
                break;
            continue;
        }
        const cfnet::HttpStream::Status state = stream_->status();
        if (state == cfnet::HttpStream::Status::atEnd || state == cfnet::HttpStream::Status::error)
            return -1;
        if (clockMs_() - started > kReadLimitMs)
            break;
        pause();
    }
    // Past the time limit the stream goes: a later read ends at once.
    if (stream_)
        stream_->close();
    stream_.reset();
    return -1;
}

void PlatformHttpRequest::cancel()
{
    cancelled_ = true;
    // A post or read running on another thread sees the flag at its next poll and ends; waiting
    // for it here could stall the thread whose clock that poll waits on.
    if (!gate_) {
        closeLocked();
    } else if (!gate_->wait(0)) {
        closeLocked();
        gate_->signal();
    }
}

void PlatformHttpRequest::close()
{
    if (closing_)
        return;
    closing_ = true;
    {
        GateHold hold(gate_.get());
        closeLocked();
    }
    closing_ = false;
}

void PlatformHttpRequest::closeLocked()
{
    request_.reset();
    if (stream_)
        stream_->close();
    stream_.reset();
    bodyBuffer_.clear();
    hasBodyBuffer_ = false;
    responseBody_.clear();
    bodyLength_ = 0;
    awaitingRead_ = false;
}

bool PlatformHttpRequest::configure(const char* host, int32_t port, bool secure)
{
    host_.assignCString(host);
    port_ = port;
    secure_ = secure;
    bodyBuffer_.clear();
    hasBodyBuffer_ = false;
    responseBody_.clear();
    bodyLength_ = 0;
    status_ = 0;
    return true;
}

bool PlatformHttpRequest::openRequest(const char* path, const char* headerText, uint32_t contentLength, const char* method)
{
    const std::string url = urlFor(path);
    if (!isAsciiText(url) || !method || !isAsciiText(method) || url.find("://:") != std::string::npos || !host_.text() || !*host_.text())
        return false;
    auto message = std::make_unique<cfnet::HttpMessage>();
    message->method = method;
    message->url = url;
    message->manageCookies = manageCookies_;
    message->headers.emplace_back("Connection", "Close");
    message->headers.emplace_back("User-Agent", userAgent.text() ? userAgent.text() : "");
    message->headers.emplace_back("x-skellan-version", "19,0,0,169");
    message->headers.emplace_back("Accept-Types", "text/*");
    const std::string text = headerText ? headerText : "";
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            if (!line.empty())
                message->headers.emplace_back("Content-Type", line);
            first = false;
        } else if (size_t colon = line.find(':'); colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            if (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
            message->headers.emplace_back(line.substr(0, colon), value);
        }
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string::npos)
            break;
    }
    for (const auto& [name, value] : message->headers) {
        if (!isAsciiText(name) || !isAsciiText(value))
            return false;
    }
    bodyBuffer_.clear();
    hasBodyBuffer_ = contentLength != 0;
    if (hasBodyBuffer_)
        bodyBuffer_.resize(size_t(contentLength) + 1);
    bodyLength_ = 0;
    request_ = std::move(message);
    return true;
}

bool PlatformHttpRequest::appendBody(const uint8_t* bytes, size_t length)
{
    if (length == 0 || !hasBodyBuffer_)
        return true;
    // Callers append at most the announced length; anything past the buffer is not kept.
    const size_t room = bodyBuffer_.size() - 1 - bodyLength_;
    const size_t taken = length < room ? length : room;
    std::memcpy(bodyBuffer_.data() + bodyLength_, bytes, taken);
    bodyLength_ += taken;
    return true;
}

int PlatformHttpRequest::startStreamed()
{
    if (!request_) {
        close();
        return 1;
    }
    request_->body.assign(bodyBuffer_.begin(), bodyBuffer_.begin() + std::ptrdiff_t(bodyLength_));
    stream_ = std::make_unique<cfnet::HttpStream>(std::move(*request_));
    request_.reset();
    stream_->setClient([this](cfnet::HttpStream::Event event) { onStreamedEvent(event); }, ns::RunLoop::current(),
                       {ns::RunLoop::kCommonModes});
    if (!stream_->open()) {
        close();
        return 1;
    }
    return 0;
}

void PlatformHttpRequest::onStreamedEvent(uint32_t event)
{
    if (!stream_)
        return;
    switch (event) {
    case cfnet::HttpStream::endEvent:
        if (status_ == 0)
            parseResponseHeader();
        return;
    case cfnet::HttpStream::errorEvent:
        status_ = -1;
        return;
    case cfnet::HttpStream::openCompletedEvent:
    case cfnet::HttpStream::bytesAvailableEvent: {
        parseResponseHeader();
        uint8_t block[kStreamedReadBytes];
        for (;;) {
            const int64_t count = stream_->read(block, sizeof block);
            if (count <= 0)
                break;
            responseBody_.appendBytes(reinterpret_cast<const char*>(block), count);
            if (size_t(count) < sizeof block)
                break;
        }
        return;
    }
    default:
        return;
    }
}

uint64_t PlatformHttpRequest::bytesWritten() const
{
    return stream_ ? stream_->bytesWritten() : 0;
}

} // namespace platform
