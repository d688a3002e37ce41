#include "api/natives/system/SkellanNetScript.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/VMObject.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace api {

namespace {

using player::PlayerSystemServices;
using player::PlayerToplevel;

constexpr int32_t kNavigationMode = 5;
constexpr int32_t kLoadMode = 1;

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool equalsIgnoringCase(const std::string& text, const char* other)
{
    return startsWithIgnoringCase(text, other) && text.size() == std::char_traits<char>::length(other);
}

std::string textUtf8(vm::String* value)
{
    if (!value)
        return std::string();
    vm::Utf8Buffer buffer(value);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// The parts of a script URLRequest the natives read, by their public names.
struct RequestFields {
    std::string url;
    bool hasDigest = false;
    bool hasBody = false;
    std::vector<uint8_t> body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

vm::Atom publicValue(PlayerToplevel* toplevel, vm::VMObject* object, const char* name)
{
    return toplevel->getPublicProperty(object->toAtom(), toplevel->core()->internStringLatin1(name));
}

std::string textOf(PlayerToplevel* toplevel, vm::Atom value)
{
    return vm::atomIsNullOrUndefined(value) ? std::string() : textUtf8(toplevel->core()->atomToString(value));
}

RequestFields readRequest(PlayerToplevel* toplevel, vm::VMObject* request)
{
    RequestFields fields;
    fields.url = textOf(toplevel, publicValue(toplevel, request, "url"));
    fields.hasDigest = !textOf(toplevel, publicValue(toplevel, request, "digest")).empty();
    fields.contentType = textOf(toplevel, publicValue(toplevel, request, "contentType"));
    const vm::Atom data = publicValue(toplevel, request, "data");
    if (!vm::atomIsNullOrUndefined(data)) {
        fields.hasBody = true;
        if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(data)) {
            const vm::ByteArray& array = bytes->bytes();
            fields.body.assign(array.data(), array.data() + array.length());
        } else {
            const std::string text = textOf(toplevel, data);
            fields.body.assign(text.begin(), text.end());
        }
    }
    const vm::Atom headers = publicValue(toplevel, request, "requestHeaders");
    if (vm::ArrayObject* list = vm::ArrayObject::fromAtom(headers)) {
        for (uint32_t i = 0; i < list->getLength(); ++i) {
            const vm::Atom header = list->getUintProperty(i);
            if (vm::atomKind(header) != vm::kObjectTag || vm::atomIsNull(header))
                continue;
            auto* object = static_cast<vm::VMObject*>(vm::atomPointer(header));
            fields.headers.emplace_back(textOf(toplevel, publicValue(toplevel, object, "name")),
                                        textOf(toplevel, publicValue(toplevel, object, "value")));
        }
    }
    return fields;
}

// Only the simple headers may go with a navigation: Accept, Accept-Language, Content-Language and
// a Content-Type of a form or plain text. A multipart form needs the policy check.
bool simpleHeadersOnly(const RequestFields& fields, bool& multipart)
{
    multipart = false;
    auto simpleContentType = [&](const std::string& value) {
        const std::string type = value.substr(0, value.find(';'));
        if (equalsIgnoringCase(type, "multipart/form-data")) {
            multipart = true;
            return true;
        }
        return type.empty() || equalsIgnoringCase(type, "application/x-www-form-urlencoded") ||
               equalsIgnoringCase(type, "text/plain");
    };
    if (!simpleContentType(fields.contentType))
        return false;
    for (const auto& [name, value] : fields.headers) {
        if (equalsIgnoringCase(name, "Content-Type")) {
            if (!simpleContentType(value))
                return false;
        } else if (!equalsIgnoringCase(name, "Accept") && !equalsIgnoringCase(name, "Accept-Language") &&
                   !equalsIgnoringCase(name, "Content-Language")) {
            return false;
        }
    }
    return true;
}

std::string headerText(const RequestFields& fields)
{
    std::string text;
    if (!fields.contentType.empty())
        text += "Content-Type: " + fields.contentType + "\r\n";
    for (const auto& [name, value] : fields.headers)
        text += name + ": " + value + "\r\n";
    return text;
}

std::vector<std::string> headerNames(const RequestFields& fields)
{
    std::vector<std::string> names;
    for (const auto& header : fields.headers)
        names.push_back(header.first);
    return names;
}

std::string portOf(const std::string& url)
{
    const size_t hostStart = url.find("//");
    if (hostStart == std::string::npos)
        return std::string();
    const size_t hostEnd = url.find_first_of("/?#", hostStart + 2);
    const std::string host = url.substr(hostStart + 2, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart - 2);
    const size_t colon = host.rfind(':');
    return colon == std::string::npos ? std::string() : host.substr(colon + 1);
}

const char* allowNetworkingText(int32_t setting)
{
    switch (setting) {
    case PlayerSystemServices::kNetworkingInternal:
        return "internal";
    case PlayerSystemServices::kNetworkingNone:
        return "none";
    default:
        return "all";
    }
}

const char* allowScriptAccessText(int32_t setting)
{
    switch (setting) {
    case PlayerSystemServices::kScriptAccessAlways:
        return "always";
    case PlayerSystemServices::kScriptAccessNever:
        return "never";
    case PlayerSystemServices::kScriptAccessSameDomain:
        return "sameDomain";
    default:
        return "";
    }
}

class Refusals {
public:
    Refusals(PlayerToplevel* toplevel, const char* apiName, const std::string& contextUrl)
        : toplevel_(toplevel), core_(toplevel->core()), apiName_(apiName), contextUrl_(contextUrl)
    {
    }

    vm::String* text(const std::string& value)
    {
        return core_->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
    }

    [[noreturn]] void security(int32_t id, vm::String* a1 = nullptr, vm::String* a2 = nullptr, vm::String* a3 = nullptr)
    {
        toplevel_->throwError(vm::kClassSecurityError, id, a1, a2, a3);
    }

    // Codes without an error of their own let the call go on.
    void schemePolicy(int32_t code, const std::string& url, int32_t allowNetworking)
    {
        vm::String* api = text(apiName_);
        vm::String* context = text(contextUrl_);
        vm::String* target = text(url);
        switch (code) {
        case 2:
            security(2193, api, context, target);
        case 3:
            security(2122, api, context, target);
        case 4:
            security(2123, api, context, target);
        case 5:
            security(2148, context, target);
        case 6:
            security(2028, context, target);
        case 7:
            security(2147, target);
        case 8:
            security(2146, context, api, text(allowNetworkingText(allowNetworking)));
        case 9: {
            const char* protocol = startsWithIgnoringCase(url, "http:")    ? "http"
                                   : startsWithIgnoringCase(url, "https:") ? "https"
                                   : startsWithIgnoringCase(url, "ftp:")   ? "ftp"
                                                                           : "<unknown>";
            security(2156, text(portOf(url)), text(protocol), context);
        }
        case 10:
            security(2169, api, target, context);
        case 11:
            security(2176);
        default:
            return;
        }
    }

private:
    PlayerToplevel* toplevel_;
    vm::VMCore* core_;
    const char* apiName_;
    std::string contextUrl_;
};

} // namespace

bool SkellanNetScript::isScriptingUrl(const std::string& url)
{
    std::string rest = url;
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const char* prefix : {"pcast:", "feed:", "jar:", "blob:"}) {
            if (startsWithIgnoringCase(rest, prefix)) {
                rest.erase(0, std::char_traits<char>::length(prefix));
                stripped = true;
            }
        }
    }
    const size_t colon = rest.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
        if (std::isalnum(static_cast<unsigned char>(rest[i])))
            scheme += char(std::tolower(static_cast<unsigned char>(rest[i])));
    return (scheme.size() >= 6 && scheme.compare(scheme.size() - 6, 6, "script") == 0) ||
           scheme.rfind("data", 0) == 0 || scheme.rfind("zqcommand", 0) == 0;
}

bool SkellanNetScript::navigationAccepts(const std::string& url, int32_t sandboxType, bool navigationSwitch)
{
    auto anyPrefix = [&](std::initializer_list<const char*> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(),
                           [&](const char* prefix) { return startsWithIgnoringCase(url, prefix); });
    };
    switch (sandboxType) {
    case PlayerSystemServices::kApplication:
    case PlayerSystemServices::kRuntime:
        return true;
    case PlayerSystemServices::kRemote:
        return navigationSwitch && anyPrefix({"http:/", "https:/", "mailto:"});
    case PlayerSystemServices::kLocalWithFile:
        return navigationSwitch && anyPrefix({"file:/", "mailto:"});
    case PlayerSystemServices::kLocalWithNetwork:
        return navigationSwitch && anyPrefix({"http:/", "https:/", "file:", "mailto:"});
    case PlayerSystemServices::kLocalTrusted:
        return navigationSwitch && anyPrefix({"http:/", "https:/", "file:/", "mailto:"});
    default:
        return false;
    }
}

void SkellanNetScript::navigateToURL(vm::VMObject* global, vm::VMObject* request, vm::String* window)
{
    auto* toplevel = static_cast<PlayerToplevel*>(global->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    toplevel->checkNullArgument(request, "request");
    PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        toplevel->throwError(vm::kClassSecurityError, 2000);
    Refusals refuse(toplevel, "navigateToURL", services->contextUrl(context));

    const int32_t allowNetworking = services->allowNetworking();
    if (allowNetworking != PlayerSystemServices::kNetworkingAll)
        refuse.security(2146, refuse.text(services->contextUrl(context)), refuse.text("navigateToURL"),
                        refuse.text(allowNetworkingText(allowNetworking)));
    const RequestFields fields = readRequest(toplevel, request);
    const std::string& url = fields.url;
    if (fields.hasDigest)
        toplevel->throwError(vm::kClassIOError, 2042);
    bool multipart = false;
    if (!simpleHeadersOnly(fields, multipart))
        refuse.security(3769);
    const bool needsPolicyCheck = multipart && fields.hasBody;

    bool navigationAllowed = false;
    int32_t code = services->checkUrlSchemePolicy(url, context, kNavigationMode, needsPolicyCheck);
    if (code == 1) {
        navigationAllowed = services->navigationSwitch();
        if (!navigationAccepts(url, services->sandboxType(context), navigationAllowed))
            code = 2;
    }
    if (code != 1)
        refuse.schemePolicy(code, url, allowNetworking);

    const std::string windowName = window ? textUtf8(window) : std::string("_blank");
    std::string hostPage = services->hostPageUrl();
    if (hostPage.empty())
        hostPage = "<unknown>";
    if (startsWithIgnoringCase(url, "asfunction:"))
        refuse.security(2157, refuse.text(url));
    if (isScriptingUrl(url)) {
        if (!services->isScriptAccessAllowed(context, false))
            refuse.security(2051, refuse.text(services->contextUrl(context)), refuse.text(hostPage),
                            refuse.text(allowScriptAccessText(services->allowScriptAccess())));
    } else if (windowName.empty() || equalsIgnoringCase(windowName, "_self") ||
               equalsIgnoringCase(windowName, "_parent") || equalsIgnoringCase(windowName, "_top")) {
        if (!services->isScriptAccessAllowed(context, true))
            refuse.security(2137, refuse.text(services->contextUrl(context)), refuse.text(windowName),
                            refuse.text(hostPage));
    }

    player::NavigationRequest record;
    record.url = url;
    record.window = windowName;
    record.hasBody = fields.hasBody;
    record.body = fields.body;
    record.method = fields.hasBody ? player::NavigationRequest::kPost : player::NavigationRequest::kGet;
    record.headers = headerText(fields);
    record.requester = context;
    record.navigationAllowed = navigationAllowed;
    record.privileged = services->isPrivilegedContext(context);
    if (!fields.headers.empty() || needsPolicyCheck) {
        services->checkSandbox(record, headerNames(fields), needsPolicyCheck);
        return;
    }
    if (!services->addUrlRequest(record))
        toplevel->throwError(vm::kClassIOError, 2026, refuse.text(url));
}

void SkellanNetScript::sendToURL(vm::VMObject* global, vm::VMObject* request)
{
    auto* toplevel = static_cast<PlayerToplevel*>(global->toplevel());
    toplevel->checkNullArgument(request, "request");
    const RequestFields fields = readRequest(toplevel, request);
    if (fields.hasDigest)
        toplevel->throwError(vm::kClassIOError, 2042);
    player::SecurityContext* context = toplevel->currentSecurityContext();
    PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        toplevel->throwError(vm::kClassSecurityError, 2000);
    Refusals refuse(toplevel, "sendToURL", services->contextUrl(context));
    bool multipart = false;
    if (!simpleHeadersOnly(fields, multipart))
        refuse.security(3769);
    const bool needsPolicyCheck = multipart && fields.hasBody;
    const int32_t code = services->checkUrlSchemePolicy(fields.url, context, kLoadMode, needsPolicyCheck);
    if (code != 1) {
        refuse.schemePolicy(code, fields.url, services->allowNetworking());
        // A code without an error of its own refuses quietly: nothing is sent.
        return;
    }
    player::NavigationRequest record;
    record.url = fields.url;
    record.hasBody = fields.hasBody;
    record.body = fields.body;
    record.method = fields.hasBody ? player::NavigationRequest::kPost : player::NavigationRequest::kGet;
    record.headers = headerText(fields);
    record.requester = context;
    record.privileged = services->isPrivilegedContext(context);
    services->startFireAndForget(record, headerNames(fields), needsPolicyCheck);
}

bool SkellanNetScript::checkLoadPolicy(vm::VMObject* anyObject, const char* apiName, const std::string& url, bool needsPolicyCheck)
{
    auto* toplevel = static_cast<PlayerToplevel*>(anyObject->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        toplevel->throwError(vm::kClassSecurityError, 2000);
    const int32_t code = services->checkUrlSchemePolicy(url, context, kLoadMode, needsPolicyCheck);
    if (code == 1)
        return true;
    Refusals(toplevel, apiName, services->contextUrl(context)).schemePolicy(code, url, services->allowNetworking());
    return false;
}

void SkellanNetScript::checkNetworkingAllowed(vm::VMObject* anyObject, const char* apiName)
{
    auto* toplevel = static_cast<PlayerToplevel*>(anyObject->toplevel());
    PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        toplevel->throwError(vm::kClassSecurityError, 2000);
    const int32_t allowNetworking = services->allowNetworking();
    if (allowNetworking != PlayerSystemServices::kNetworkingNone)
        return;
    const std::string contextUrl = services->contextUrl(toplevel->currentSecurityContext());
    Refusals refuse(toplevel, apiName, contextUrl);
    refuse.security(2146, refuse.text(contextUrl), refuse.text(apiName), refuse.text(allowNetworkingText(allowNetworking)));
}

} // namespace api
