#pragma once

#include "api/natives/net/URLTransport.h"

#include "vm/objects/VMObject.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

    bool createdByApplication() const { return application_; }
    // The header lines a load sends, checked: an ArgumentError (2096 unless another id is given)
    // names a header that may not be set, 2145 a header block of 8192 characters or more.
    std::vector<std::pair<std::string, std::string>> checkedHeaders(int32_t refusalId = 2096);
    // What a load sends for this request, headers checked; the requester is left to the caller.
    URLTransportRequest transportRequest();
    bool hasDigest() const { return digest_.has_value(); }

private:
    void requireApplication();
    void storeString(vm::String** place, vm::String* value);

    vm::String* url_ = nullptr;
    vm::String* contentType_ = nullptr;
    vm::String* method_ = nullptr;
    vm::String* userAgent_ = nullptr;
    vm::VMObject* requestHeaders_ = nullptr;
    vm::Traits* headerType_ = nullptr;
    vm::Atom data_;
    std::optional<std::array<uint8_t, 32>> digest_;
    double idleTimeout_ = 0;
    bool application_ = false;
    bool followRedirects_ = true;
    bool manageCookies_ = true;
    bool useCache_ = true;
    bool cacheResponse_ = true;
    bool authenticate_ = true;
};

} // namespace api
