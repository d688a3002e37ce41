#include "api/natives/net/URLRequestDefaultsClass.h"

#include "api/natives/net/NetText.h"
#include "net/security/UrlResolution.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace api {

namespace {

constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kApplicationOnly = 3205;

} // namespace

URLRequestDefaultsClass::URLRequestDefaultsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

URLRequestDefaultsClass::~URLRequestDefaultsClass()
{
    gc::RCObject::clearSlot(&userAgent_);
}

vm::ClassClosure* URLRequestDefaultsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<URLRequestDefaultsClass>(classVTable);
}

void URLRequestDefaultsClass::requireApplication()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || services->sandboxType(toplevel->currentSecurityContext()) != player::PlayerSystemServices::kApplication)
        toplevel->throwError(vm::kClassSecurityError, kApplicationOnly);
}

bool URLRequestDefaultsClass::get_followRedirects()
{
    requireApplication();
    return values_.followRedirects;
}

void URLRequestDefaultsClass::set_followRedirects(bool on)
{
    requireApplication();
    values_.followRedirects = on;
}

bool URLRequestDefaultsClass::get_manageCookies()
{
    requireApplication();
    return values_.manageCookies;
}

void URLRequestDefaultsClass::set_manageCookies(bool on)
{
    requireApplication();
    values_.manageCookies = on;
}

bool URLRequestDefaultsClass::get_authenticate()
{
    requireApplication();
    return values_.authenticate;
}

void URLRequestDefaultsClass::set_authenticate(bool on)
{
    requireApplication();
    values_.authenticate = on;
}

bool URLRequestDefaultsClass::get_useCache()
{
    requireApplication();
    return values_.useCache;
}

void URLRequestDefaultsClass::set_useCache(bool on)
{
    requireApplication();
    values_.useCache = on;
}

bool URLRequestDefaultsClass::get_cacheResponse()
{
    requireApplication();
    return values_.cacheResponse;
}

void URLRequestDefaultsClass::set_cacheResponse(bool on)
{
    requireApplication();
    values_.cacheResponse = on;
}

double URLRequestDefaultsClass::get_idleTimeout()
{
    requireApplication();
    return values_.idleTimeout;
}

void URLRequestDefaultsClass::set_idleTimeout(double milliseconds)
{
    requireApplication();
    if (milliseconds < 0)
        toplevel()->throwError(vm::kClassRangeError, kIndexOutOfBounds);
    values_.idleTimeout = milliseconds;
}

vm::String* URLRequestDefaultsClass::get_userAgent()
{
    requireApplication();
    return effectiveUserAgent();
}

void URLRequestDefaultsClass::set_userAgent(vm::String* userAgent)
{
    requireApplication();
    gc::GC::writeBarrierRC(collector(), this, &userAgent_, userAgent);
}

// A host name, with its port when one is written ("host:8443", "[::1]:8443"); 443 by default.
void URLRequestDefaultsClass::setLoginCredentialsForHost(vm::String* hostname, vm::String* user, vm::String* password)
{
    requireApplication();
    std::string host = hostname ? NetText::utf8Of(hostname) : std::string("null");
    int32_t port = 443;
    const size_t colon = host.rfind(':');
    const size_t bracket = host.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos ? host.find(':') == colon : colon > bracket)) {
        const std::string digits = host.substr(colon + 1);
        if (!digits.empty() && digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            port = std::atoi(digits.c_str());
            host.erase(colon);
        }
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    logins_[host + ":" + std::to_string(port)] = Credentials {user ? NetText::utf8Of(user) : std::string(),
                                                             password ? NetText::utf8Of(password) : std::string()};
}

std::optional<URLRequestDefaultsClass::Credentials> URLRequestDefaultsClass::credentialsFor(const std::string& url) const
{
    if (url.size() < 8 || strncasecmp(url.c_str(), "https://", 8) != 0)
        return std::nullopt;
    net::UrlResolution resolved;
    resolved.set(url);
    std::string host = resolved.hostName();
    if (host.empty())
        return std::nullopt;
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto found = logins_.find(host + ":" + std::to_string(resolved.hostPort()));
    return found == logins_.end() ? std::nullopt : std::optional<Credentials>(found->second);
}

vm::String* URLRequestDefaultsClass::effectiveUserAgent()
{
    return userAgent_ && userAgent_->length() > 0 ? userAgent_ : builtInUserAgent(core());
}

vm::String* URLRequestDefaultsClass::builtInUserAgent(vm::VMCore* core)
{
    return core->internStringLatin1(player::CorePlayer::kUserAgent);
}

} // namespace api
