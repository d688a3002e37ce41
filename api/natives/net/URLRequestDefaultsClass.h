#pragma once

#include "vm/objects/ClassClosure.h"

#include <map>
#include <optional>
#include <string>

namespace api {

// URLRequestDefaults: the transport options every new URLRequest copies, and the login records
// by host. Only application-sandbox content may read or change them (SecurityError 3205). Logins
// stay native, out of script's reach, and go only to the https origin they were given for.
class URLRequestDefaultsClass : public vm::ClassClosure {
public:
    struct Values {
        bool followRedirects = true;
        bool manageCookies = true;
        bool authenticate = true;
        bool useCache = true;
        bool cacheResponse = true;
        double idleTimeout = 0;
    };

    explicit URLRequestDefaultsClass(vm::VTable* classVTable);
    ~URLRequestDefaultsClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- natives of URLRequestDefaults (static) ---
    bool get_followRedirects();
    void set_followRedirects(bool on);
    bool get_manageCookies();
    void set_manageCookies(bool on);
    bool get_authenticate();
    void set_authenticate(bool on);
    bool get_useCache();
    void set_useCache(bool on);
    bool get_cacheResponse();
    void set_cacheResponse(bool on);
    double get_idleTimeout();
    void set_idleTimeout(double milliseconds);
    vm::String* get_userAgent();
    // Any value, null included: null and the empty text read back as the built-in agent.
    void set_userAgent(vm::String* userAgent);
    void setLoginCredentialsForHost(vm::String* hostname, vm::String* user, vm::String* password);

    // --- what new requests copy, unchecked ---
    const Values& values() const { return values_; }
    vm::String* effectiveUserAgent();
    static vm::String* builtInUserAgent(vm::VMCore* core);
    struct Credentials {
        std::string user;
        std::string password;
    };
    // The login stored for the URL's origin; none but for https URLs.
    std::optional<Credentials> credentialsFor(const std::string& url) const;

private:
    void requireApplication();

    Values values_;
    vm::String* userAgent_ = nullptr;
    // By "host:port" of an https origin, the host in lower case.
    std::map<std::string, Credentials> logins_;
};

} // namespace api
