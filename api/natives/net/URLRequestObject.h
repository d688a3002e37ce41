#pragma once

#include "api/natives/net/URLTransport.h"

#include "vm/objects/VMObject.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player {
struct UrlResolution;
}

namespace vm {
class Traits;
}

namespace api {

class URLRequestDefaultsClass;

// The native half of a script URLRequest: what to fetch and how. Application content may also set
// the transport options (redirects, cookies, cache, user agent, idle timeout); other content reads
// SecurityError 3205 on them. Construction copies URLRequestDefaults as they are at that moment.
class URLRequestObject : public vm::VMObject {
public:
    URLRequestObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~URLRequestObject() override;

    // The script constructor: the defaults copied, the URL when given, then an empty header list.
    // Header items are recognised by their class's traits.
    void construct(URLRequestDefaultsClass* defaults, vm::Traits* headerType, vm::String* url);

    vm::String* get_url() { return url_; }
    void set_url(vm::String* url);
    vm::Atom get_data() { return data_; }
    void set_data(vm::Atom data);
    vm::String* get_contentType() { return contentType_; }
    void set_contentType(vm::String* contentType);
    vm::String* get_method() { return method_; }
    // Validates the token, then applies the content's rule for methods.
    void set_method(vm::String* method);
    vm::VMObject* get_requestHeaders() { return requestHeaders_; }
    // A User-Agent header set by application content becomes userAgent; every other element stays.
    void set_requestHeaders(vm::VMObject* headers);
    vm::String* get_digest();
    void set_digest(vm::String* digest);

    bool get_followRedirects();
    void set_followRedirects(bool on);
    bool get_manageCookies();
    void set_manageCookies(bool on);
    bool get_useCache();
    void set_useCache(bool on);
    bool get_cacheResponse();
    void set_cacheResponse(bool on);
    bool get_authenticate();
    void set_authenticate(bool on);
    vm::String* get_userAgent();
    void set_userAgent(vm::String* userAgent);
    double get_idleTimeout();
    void set_idleTimeout(double milliseconds);

    // Rebuilds this request's URL on the final URL the source's last URLStream load reached: the
    // source's folder (wholeURL) or origin with this request's file or path, passed through
    // String.replace when both pattern and replace are given. A null source clears it.
    void useRedirectedURL(vm::VMObject* sourceRequest, bool wholeURL, vm::Atom pattern, vm::String* replace);
    // The URL a URLStream load of this request ended on, after redirects.
    void noteFinalUrl(const std::string& url) { finalUrl_ = url; }
    const std::string& finalUrl() const { return finalUrl_; }

    // The URL a load fetches: the redirected URL in place of url when set, and the data of a
    // GET request appended as its query; TypeError 2007 without a url.
    std::string effectiveUrl();
    // The bytes a load sends: none without data, and none outside the application sandbox unless
    // the method is POST.
    std::vector<uint8_t> requestBody();

    bool createdByApplication() const { return application_; }
    // The option as a load reads it, whoever the requester (only the script property is the
    // application's).
    bool managesCookies() const { return manageCookies_; }
    // The header lines a load sends, checked: an ArgumentError (2096 unless another id is given)
    // names a header that may not be set, 2145 a header block of 8192 characters or more.
    std::vector<std::pair<std::string, std::string>> checkedHeaders(int32_t refusalId = 2096);
    // What a load sends for this request, headers checked; the requester is left to the caller.
    URLTransportRequest transportRequest();
    bool hasDigest() const { return digest_.has_value(); }

private:
    void requireApplication();
    // The redirected URL when set, else url; TypeError 2007 without a url.
    std::string baseUrl();
    // Resolved against the current content; as written when it cannot be.
    player::UrlResolution resolved(const std::string& url);
    void storeString(vm::String** place, vm::String* value);

    vm::String* url_ = nullptr;
    vm::String* contentType_ = nullptr;
    vm::String* method_ = nullptr;
    vm::String* userAgent_ = nullptr;
    vm::VMObject* requestHeaders_ = nullptr;
    vm::Traits* headerType_ = nullptr;
    // Where the logins of application content's requests are kept.
    URLRequestDefaultsClass* defaults_ = nullptr;
    vm::Atom data_;
    std::optional<std::array<uint8_t, 32>> digest_;
    std::string finalUrl_;
    std::string redirectedUrl_;
    double idleTimeout_ = 0;
    bool application_ = false;
    bool followRedirects_ = true;
    bool manageCookies_ = true;
    bool useCache_ = true;
    bool cacheResponse_ = true;
    bool authenticate_ = true;
};

} // namespace api
