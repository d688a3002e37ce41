#pragma once

#include "net/url/HttpHeaders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

// What a load asks for, as its starter hands it over.
struct URLStreamRequest
{
    std::string url;
    // With bodyLength 0 the body is read as a C string (no body when null).
    const uint8_t* body = nullptr;
    uint32_t bodyLength = 0;
    // First line the content type, then "Name: value" lines; empty for none.
    std::string headerText;
    uint32_t loadFlags = 0;
    double idleTimeout = 0;
    int32_t requesterVersion = 0;
    // Empty: chosen by the body.
    std::string method;
    std::string userAgent;
    // Bytes, lowest first: manageCookies, followRedirects, useCache, cacheResponse, authenticate,
    // synchronous, runtimePrivileged.
    uint64_t options = 0x0000000101010101ULL;
};

// The transport side of one URL load: the request, the response state and the transfer. Its
// client hears everything through Callback, in the order of a load's life: onOpen, then for each
// response setBytesTotal, onResponseHeaders and checkUrl, then onData any number of times, then
// exactly one of onComplete and onFail.
class URLStreamProvider
{
public:
    class Callback
    {
    public:
        virtual void release() = 0;
        virtual void startTransfer() = 0;
        // A redirect to targetUrl would have sent the request's headers where they may not go.
        virtual void reportHeaderRefusal(const char* targetUrl) = 0;
        virtual bool onOpen() = 0;
        virtual void onResponseHeaders(const HttpHeaders* headers, int32_t status) = 0;
        virtual void setBytesTotal(int64_t total) = 0;
        virtual bool checkUrl(const char* url) = 0;
        virtual void onData(const uint8_t* bytes, int32_t length) = 0;
        virtual void onComplete() = 0;
        virtual void onFail() = 0;
        virtual void detach() = 0;

    protected:
        virtual ~Callback() = default;
    };

    static constexpr uint32_t kAmfBody = 0x200;
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (iOS; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) QuorvelTarnyx/19.0";
    static constexpr const char* kVersionHeader = "x-skellan-version";
    static constexpr const char* kVersionValue = "19,0,0,169";
    // Platform failures the provider keeps.
    static constexpr int32_t kUnparsableUrl = -2131;
    static constexpr int32_t kRequestNotMade = -108;
    static constexpr int32_t kFileReadError = -36;

    explicit URLStreamProvider(Callback* client, int32_t defaultApiVersion);
    virtual ~URLStreamProvider();
    URLStreamProvider(const URLStreamProvider&) = delete;
    URLStreamProvider& operator=(const URLStreamProvider&) = delete;

    void setRequest(const URLStreamRequest& request);

    // Calls the client's onFail.
    virtual void abort() { notifyFailure(); }
    virtual bool isAvailable() = 0;
    virtual void start() = 0;
    // Sends the request again to url (follow), or ends the transfer.
    virtual void restart(bool follow) = 0;
    virtual void notifyFailure();

    // Stores the URL the response came from and answers the client's check of it.
    bool setFinalUrl(const std::string& text);
    void setResponseHeaders(const HttpHeaders& headers, int32_t newStatus);
    bool isSuccessStatus() const { return status == 0 || (status >= 200 && status <= 299); }
    // Same origin: the request goes again to the new URL. Another origin takes the request's own
    // headers only as headerPolicyCheck answers; otherwise the client fails. False when the load
    // ended here.
    bool redirectTo(const std::string& newUrl);
    // Whether the request's login may answer a challenge from target: only over https, and only
    // from the origin of the URL it was given for, wherever redirects have led since.
    bool loginAnswers(const std::string& target) const;
    // Whether a redirect answered with status may be followed; the body goes when it may.
    bool adjustMethodForRedirect(int32_t redirectStatus);
    // True when a body declared multipart must be refused (not plain form fields within its
    // boundary); false without a body or a content type.
    bool checkMultipartBody() const;
    // Later transfer results are dropped; the client hears nothing more.
    void close();
    bool closed() const { return closed_; }
    // Closes the provider, then ends the load with onComplete or onFail.
    void finish(bool succeeded);
    void releaseRequest();

    Callback* client = nullptr;
    std::string url;
    std::string originalUrl;
    std::vector<uint8_t> body;
    bool hasBody = false;
    std::string headerText;
    uint32_t loadFlags = 0;
    int32_t status = 0;
    std::unique_ptr<HttpHeaders> responseHeaders;
    int32_t requesterVersion = 0;
    std::string finalUrl;
    std::string method;
    std::string userAgent;
    bool manageCookies = true;
    bool followRedirects = true;
    bool useCache = true;
    bool cacheResponse = false;
    double idleTimeout = 0;
    bool hasIdleTimeout = false;
    bool synchronous = false;
    bool authenticate = true;
    std::string user;
    std::string password;
    bool deliverErrorBodies = false;
    bool hasContentTypeLine = false;
    bool runtimePrivileged = false;
    // The platform error the transfer ended with, 0 for none.
    int32_t errorCode = 0;
    int32_t defaultApiVersion = 0;
    // Asks whether the request's header names may go to url; the answer may come later. Without
    // it the headers never follow a redirect to another origin.
    using HeaderAnswer = std::function<void(bool allowed)>;
    std::function<void(const std::string& url, const std::vector<std::string>& names, HeaderAnswer answer)> headerPolicyCheck;

protected:
    // Stops the platform transfer.
    virtual void cancel() {}

private:
    bool closed_ = false;
    // Answers that come after the provider went find it gone.
    std::shared_ptr<bool> present_ = std::make_shared<bool>(true);
};

// The URL a final URL is checked as: the requested URL's query carried over, the archive of an
// "mhtml:" URL in place of its part.
std::string finalUrlAsTested(const std::string& url, const std::string& requestedUrl);

// Scheme, host and port agree (ASCII case ignored, default ports filled in).
bool sameOrigin(const std::string& a, const std::string& b);

} // namespace net
