#include "api/natives/net/URLRequestObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/URLRequestDefaultsClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <strings.h>

namespace api {

namespace {

constexpr int32_t kInvalidParam = 2004;
constexpr int32_t kRequestIndexOutOfBounds = 2006;
constexpr int32_t kNullArgument = 2007;
constexpr int32_t kNotAcceptedValue = 2008;
constexpr int32_t kBadDigest = 2034;
constexpr int32_t kCallSequence = 2037;
constexpr int32_t kHeadersTooLong = 2145;
constexpr int32_t kRequestApplicationOnly = 3205;
constexpr size_t kHeaderBlockLimit = 8192;

// An HTTP token: "!", "#" to "&", "*", "+", "-", ".", digits, capitals and "^" to "z".
bool isMethodToken(const std::string& text)
{
    if (text.empty())
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == 0x21 || (u >= 0x23 && u <= 0x26) || u == 0x2A || u == 0x2B || u == 0x2D || u == 0x2E
            || (u >= 0x30 && u <= 0x39) || (u >= 0x41 && u <= 0x5A) || (u >= 0x5E && u <= 0x7A);
    });
}

int hexValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Headers that only the runtime sets for content outside the application sandbox.
constexpr const char* kProtectedHeaders[] = {
    "Accept-Charset", "Accept-Encoding", "Accept-Ranges", "Age", "Allow", "Allowed", "Authorization",
    "Charge-To", "Connect", "Connection", "Content-Length", "Content-Location", "Content-Range", "Cookie",
    "Cookie2", "Date", "Delete", "ETag", "Expect", "Get", "Head", "Host", "If-Modified-Since", "Keep-Alive",
    "Last-Modified", "Location", "Max-Forwards", "Options", "Origin", "Post", "Proxy-Authenticate",
    "Proxy-Authorization", "Proxy-Connection", "Public", "Put", "Range", "Referer", "Request-Range",
    "Retry-After", "Server", "TE", "Trace", "Trailer", "Transfer-Encoding", "Upgrade", "URI", "User-Agent",
    "Vary", "Via", "Warning", "WWW-Authenticate", "X-Flash-Version",
};

bool isProtectedHeader(const std::string& name)
{
    if (strncasecmp(name.c_str(), "Sec-", 4) == 0)
        return true;
    return std::any_of(std::begin(kProtectedHeaders), std::end(kProtectedHeaders),
                       [&](const char* protectedName) { return strcasecmp(name.c_str(), protectedName) == 0; });
}

bool validHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u >= 0x7F || c == ' ' || c == ':';
    });
}

bool validHeaderValue(const std::string& value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

} // namespace

URLRequestObject::URLRequestObject(vm::VTable* vtable, vm::VMObject* delegate)
    : vm::VMObject(vtable, delegate), data_(vm::kNullObjectAtom)
{
    // Only code that holds "httpAll" goes beyond GET and POST and sets the transport's options; a
    // request made where no script code runs has no such code behind it.
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    application_ = core->findCurrentCodeContext()
                   && !core->permissionRefusal("httpAll", static_cast<player::PlayerToplevel*>(toplevel())->currentSecurityContext());
    storeString(&method_, core->internStringLatin1("GET"));
}

URLRequestObject::~URLRequestObject()
{
    gc::RCObject::clearSlot(&url_);
    gc::RCObject::clearSlot(&contentType_);
    gc::RCObject::clearSlot(&method_);
    gc::RCObject::clearSlot(&userAgent_);
    gc::RCObject::clearSlot(&requestHeaders_);
    vm::atomClearRC(&data_);
}

void URLRequestObject::storeString(vm::String** place, vm::String* value)
{
    gc::GC::writeBarrierRC(collector(), this, place, value);
}

void URLRequestObject::construct(URLRequestDefaultsClass* defaults, vm::Traits* headerType, vm::String* url)
{
    headerType_ = headerType;
    defaults_ = defaults;
    const URLRequestDefaultsClass::Values& values = defaults->values();
    followRedirects_ = values.followRedirects;
    manageCookies_ = values.manageCookies;
    authenticate_ = values.authenticate;
    useCache_ = values.useCache;
    cacheResponse_ = values.cacheResponse;
    idleTimeout_ = values.idleTimeout;
    storeString(&userAgent_, defaults->effectiveUserAgent());
    if (url)
        set_url(url);
    vm::Toplevel* toplevel = this->toplevel();
    set_requestHeaders(static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray());
}

void URLRequestObject::set_url(vm::String* url)
{
    storeString(&url_, url);
}

void URLRequestObject::set_data(vm::Atom data)
{
    vm::atomWriteBarrierRC(collector(), this, &data_, data);
}

void URLRequestObject::set_contentType(vm::String* contentType)
{
    storeString(&contentType_, contentType);
}

void URLRequestObject::set_method(vm::String* method)
{
    vm::Toplevel* toplevel = this->toplevel();
    // The token test reads null as the text "null", which passes; the null check follows.
    if (method && !isMethodToken(NetText::utf8Of(method)))
        toplevel->throwArgumentError(kInvalidParam);
    if (!method)
        toplevel->throwTypeError(kNullArgument, core()->internStringLatin1("method"));
    if (!application_) {
        const bool accepted = method->equalsLatin1("GET") || method->equalsLatin1("POST") || method->equalsLatin1("get")
            || method->equalsLatin1("post");
        if (!accepted)
            toplevel->throwArgumentError(kNotAcceptedValue, core()->internStringLatin1("method"));
    }
    storeString(&method_, core()->internString(method));
}

void URLRequestObject::set_requestHeaders(vm::VMObject* headers)
{
    vm::ArrayObject* source = headers ? headers->asArray() : nullptr;
    if (!source) {
        gc::GC::writeBarrierRC(collector(), this, &requestHeaders_, headers);
        return;
    }
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::VMCore* core = this->core();
    vm::ArrayObject* kept = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    for (uint32_t i = 0; i < source->getLength(); ++i) {
        const vm::Atom item = source->getUintProperty(i);
        bool keep = true;
        if (headerType_ && toplevel->atomIsType(item, headerType_)) {
            // As a script filter inside a catch-all: any failure keeps the element.
            vm::TryFrame region(core);
            region.catchAction = vm::TryFrame::kCatchHere;
            try {
                const vm::Atom name = toplevel->getPublicProperty(item, core->internStringLatin1("name"));
                if (!vm::atomIsNullOrUndefined(name) && strcasecmp(NetText::utf8Of(core->atomToString(name)).c_str(), "user-agent") == 0) {
                    const vm::Atom value = toplevel->getPublicProperty(item, core->internStringLatin1("value"));
                    set_userAgent(core->atomToString(value));
                    keep = false;
                }
                region.leave();
            } catch (const vm::ScriptUnwind&) {
                region.beginCatch();
            }
        }
        if (keep)
            kept->push(&item, 1);
    }
    gc::GC::writeBarrierRC(collector(), this, &requestHeaders_, kept);
}

vm::String* URLRequestObject::get_digest()
{
    if (!digest_)
        return nullptr;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : *digest_) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return core()->newStringLatin1(text.c_str(), int32_t(text.size()));
}

void URLRequestObject::set_digest(vm::String* digest)
{
    if (!digest) {
        digest_.reset();
        return;
    }
    std::array<uint8_t, 32> bytes {};
    if (digest->length() != 64)
        toplevel()->throwArgumentError(kBadDigest);
    for (int32_t i = 0; i < 64; i += 2) {
        const int high = hexValue(digest->charAt(i));
        const int low = hexValue(digest->charAt(i + 1));
        if (high < 0 || low < 0)
            toplevel()->throwArgumentError(kBadDigest);
        bytes[size_t(i / 2)] = uint8_t(high * 16 + low);
    }
    digest_ = bytes;
}

void URLRequestObject::requireApplication()
{
    if (!application_)
        toplevel()->throwError(vm::kClassSecurityError, kRequestApplicationOnly);
}

bool URLRequestObject::get_followRedirects()
{
    requireApplication();
    return followRedirects_;
}

void URLRequestObject::set_followRedirects(bool on)
{
    requireApplication();
    followRedirects_ = on;
}

bool URLRequestObject::get_manageCookies()
{
    requireApplication();
    return manageCookies_;
}

void URLRequestObject::set_manageCookies(bool on)
{
    requireApplication();
    manageCookies_ = on;
}

bool URLRequestObject::get_useCache()
{
    requireApplication();
    return useCache_;
}

void URLRequestObject::set_useCache(bool on)
{
    requireApplication();
    useCache_ = on;
}

bool URLRequestObject::get_cacheResponse()
{
    requireApplication();
    return cacheResponse_;
}

void URLRequestObject::set_cacheResponse(bool on)
{
    requireApplication();
    cacheResponse_ = on;
}

bool URLRequestObject::get_authenticate()
{
    requireApplication();
    return authenticate_;
}

void URLRequestObject::set_authenticate(bool on)
{
    requireApplication();
    authenticate_ = on;
}

vm::String* URLRequestObject::get_userAgent()
{
    requireApplication();
    return userAgent_;
}

void URLRequestObject::set_userAgent(vm::String* userAgent)
{
    requireApplication();
    if (!userAgent)
        userAgent = URLRequestDefaultsClass::builtInUserAgent(core());
    storeString(&userAgent_, userAgent);
}

double URLRequestObject::get_idleTimeout()
{
    requireApplication();
    return idleTimeout_;
}

void URLRequestObject::set_idleTimeout(double milliseconds)
{
    // NaN passes the range test, as the comparison is false.
    if (milliseconds < 0)
        toplevel()->throwError(vm::kClassRangeError, kRequestIndexOutOfBounds);
    requireApplication();
    idleTimeout_ = milliseconds;
}

std::vector<std::pair<std::string, std::string>> URLRequestObject::checkedHeaders(int32_t refusalId)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::VMCore* core = this->core();
    std::vector<std::pair<std::string, std::string>> lines;
    vm::ArrayObject* headers = requestHeaders_ ? requestHeaders_->asArray() : nullptr;
    if (!headers)
        return lines;
    size_t blockLength = 0;
    for (uint32_t i = 0; i < headers->getLength(); ++i) {
        const vm::Atom item = headers->getUintProperty(i);
        if (!headerType_ || !toplevel->atomIsType(item, headerType_))
            continue;
        const vm::Atom nameAtom = toplevel->getPublicProperty(item, core->internStringLatin1("name"));
        const vm::Atom valueAtom = toplevel->getPublicProperty(item, core->internStringLatin1("value"));
        std::string name = vm::atomIsNullOrUndefined(nameAtom) ? std::string() : NetText::utf8Of(core->atomToString(nameAtom));
        const std::string value = vm::atomIsNullOrUndefined(valueAtom) ? std::string() : NetText::utf8Of(core->atomToString(valueAtom));
        std::replace(name.begin(), name.end(), '_', '-');
        // Application content may set any well-formed header.
        const bool refused = !validHeaderName(name) || !validHeaderValue(value) || (!application_ && isProtectedHeader(name));
        if (refused) {
            vm::String* shown = core->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()));
            toplevel->throwArgumentError(refusalId, shown);
        }
        blockLength += name.size() + 2 + value.size() + 2;
        if (blockLength >= kHeaderBlockLimit)
            toplevel->throwArgumentError(kHeadersTooLong);
        lines.emplace_back(std::move(name), value);
    }
    return lines;
}

namespace {

bool isMethod(vm::String* method, const char* upper, const char* lower)
{
    return method && (method->equalsLatin1(upper) || method->equalsLatin1(lower));
}

// The text up to the last '/' before the URL's query or fragment, or from it on.
size_t lastPathSlash(const std::string& url)
{
    const size_t slash = url.rfind('/', url.find_first_of("?#"));
    return slash == std::string::npos ? url.size() : slash;
}

bool startsWithHttp(const std::string& url)
{
    return url.size() >= 7 && strncasecmp(url.c_str(), "http://", 7) == 0;
}

} // namespace

std::string URLRequestObject::baseUrl()
{
    if (!url_)
        toplevel()->throwTypeError(kNullArgument, core()->internStringLatin1("url"));
    return redirectedUrl_.empty() ? NetText::utf8Of(url_) : redirectedUrl_;
}

std::string URLRequestObject::effectiveUrl()
{
    std::string url = baseUrl();
    if (!vm::atomIsNullOrUndefined(data_) && isMethod(method_, "GET", "get")) {
        if (url.find('?') == std::string::npos)
            url += '?';
        url += NetText::utf8Of(core()->atomToString(data_));
    }
    return url;
}

std::vector<uint8_t> URLRequestObject::requestBody()
{
    std::vector<uint8_t> body;
    if (vm::atomIsNullOrUndefined(data_) || (!application_ && !isMethod(method_, "POST", "post")))
        return body;
    if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(data_)) {
        const vm::ByteArray& array = bytes->bytes();
        body.assign(array.data(), array.data() + array.length());
    } else {
        const std::string text = NetText::utf8Of(core()->atomToString(data_));
        body.assign(text.begin(), text.end());
    }
    return body;
}

void URLRequestObject::useRedirectedURL(vm::VMObject* sourceObject, bool wholeURL, vm::Atom pattern, vm::String* replace)
{
    auto* sourceRequest = static_cast<URLRequestObject*>(sourceObject);
    auto* top = static_cast<player::PlayerToplevel*>(toplevel());
    if (!url_)
        top->throwTypeError(kNullArgument, core()->internStringLatin1("url"));
    if (!sourceRequest) {
        redirectedUrl_.clear();
        return;
    }
    if (sourceRequest->finalUrl_.empty())
        top->throwError(vm::kClassError, kCallSequence);
    const player::UrlResolution source = resolved(sourceRequest->finalUrl_);
    // Without the GET data, which every load appends to the rebuilt URL.
    const player::UrlResolution target = resolved(baseUrl());
    std::string result;
    if (wholeURL) {
        result = source.url.substr(0, lastPathSlash(source.url)) + target.url.substr(lastPathSlash(target.url));
    } else {
        net::UrlResolution root;
        if (!source.rootUrl(root))
            root.url = source.url;
        result = root.url;
        if (startsWithHttp(source.url) != startsWithHttp(target.url)) {
            const size_t schemeEnd = result.find("://");
            const size_t targetScheme = target.url.find("://");
            if (schemeEnd != std::string::npos && targetScheme != std::string::npos)
                result = target.url.substr(0, targetScheme) + result.substr(schemeEnd);
        }
        if (!result.empty() && result.back() == '/')
            result.pop_back();
        // The target's path with its query: everything after its authority.
        const size_t authority = target.url.find("://");
        const size_t path = authority == std::string::npos ? std::string::npos : target.url.find_first_of("/?#", authority + 3);
        if (path != std::string::npos)
            result += target.url.substr(path);
    }
    if (!vm::atomIsNullOrUndefined(pattern) && replace) {
        vm::VMCore* core = this->core();
        const vm::Atom text = core->newStringUTF8(reinterpret_cast<const uint8_t*>(result.data()), int32_t(result.size()))->toAtom();
        vm::Atom argv[] = {text, pattern, replace->toAtom()};
        const vm::Atom replaced = top->callValue(top->getPublicProperty(text, core->internStringLatin1("replace")), 2, argv);
        result = NetText::utf8Of(core->atomToString(replaced));
    }
    redirectedUrl_ = result;
}

player::UrlResolution URLRequestObject::resolved(const std::string& url)
{
    auto* top = static_cast<player::PlayerToplevel*>(toplevel());
    player::UrlResolution resolution = top->playerCore()->player().resolveRequestUrl(url, top->currentSecurityContext());
    if (!resolution.valid)
        resolution.set(url, nullptr, false);
    return resolution;
}

URLTransportRequest URLRequestObject::transportRequest()
{
    URLTransportRequest sent;
    sent.url = resolved(effectiveUrl()).url;
    sent.method = NetText::utf8Of(method_);
    sent.contentType = NetText::utf8Of(contentType_);
    sent.headers = checkedHeaders();
    sent.body = requestBody();
    if (application_) {
        sent.userAgent = NetText::utf8Of(userAgent_);
        sent.followRedirects = followRedirects_;
        sent.manageCookies = manageCookies_;
        sent.useCache = useCache_;
        sent.cacheResponse = cacheResponse_;
        sent.authenticate = authenticate_;
        sent.idleTimeout = idleTimeout_;
        if (authenticate_ && defaults_) {
            if (const std::optional<URLRequestDefaultsClass::Credentials> login = defaults_->credentialsFor(sent.url)) {
                sent.user = login->user;
                sent.password = login->password;
            }
        }
    }
    return sent;
}

} // namespace api
