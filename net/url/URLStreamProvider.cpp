#include "net/url/URLStreamProvider.h"

#include "player/CStringFunctions.h"
#include "player/MultipartFormData.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace net {

namespace {

bool optionByte(uint64_t options, int index)
{
    return (options >> (8 * index)) & 0xFF;
}

struct Origin
{
    std::string scheme;
    std::string host;
    int port = -1;
};

Origin originOf(const std::string& url)
{
    Origin origin;
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return origin;
    for (size_t i = 0; i < colon; ++i)
        origin.scheme += char(std::tolower(static_cast<unsigned char>(url[i])));
    size_t start = url.compare(colon, 3, "://") == 0 ? colon + 3 : colon + 1;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    size_t portColon = authority.rfind(':');
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
        origin.port = std::atoi(authority.c_str() + portColon + 1);
        authority.erase(portColon);
    }
    for (char& c : authority)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    origin.host = authority;
    if (origin.port < 0)
        origin.port = origin.scheme == "https" ? 443 : origin.scheme == "http" ? 80 : origin.scheme == "rtmp" ? 1935 : origin.scheme == "ftp" ? 21 : 0;
    return origin;
}

} // namespace

std::string finalUrlAsTested(const std::string& url, const std::string& requestedUrl)
{
    std::string tested = url;
    if (const char* rest = player::skipPrefixNoCase(url.c_str(), "mhtml:")) {
        tested = rest;
        tested.erase(std::min(tested.find('!'), tested.size()));
    }
    const size_t query = requestedUrl.find('?');
    if (query != std::string::npos && tested.find('?') == std::string::npos)
        tested += requestedUrl.substr(query);
    return tested;
}

bool sameOrigin(const std::string& a, const std::string& b)
{
    const Origin first = originOf(a);
    const Origin second = originOf(b);
    return !first.scheme.empty() && first.scheme == second.scheme && first.host == second.host && first.port == second.port;
}

URLStreamProvider::URLStreamProvider(Callback* client, int32_t defaultApiVersion) : client(client), defaultApiVersion(defaultApiVersion) {}

URLStreamProvider::~URLStreamProvider()
{
    close();
}

void URLStreamProvider::setRequest(const URLStreamRequest& request)
{
    url = request.url;
    originalUrl = request.url;
    const bool givenGet = !request.method.empty() && player::equalsNoCase(request.method.c_str(), "GET");
    const bool exactLength = !givenGet && request.bodyLength != 0;
    body.clear();
    hasBody = false;
    if (exactLength) {
        body.assign(request.body, request.body + request.bodyLength);
        hasBody = true;
    } else if (!givenGet && request.body) {
        const auto* text = reinterpret_cast<const char*>(request.body);
        body.assign(request.body, request.body + std::strlen(text));
        hasBody = true;
    }
    headerText = request.headerText;
    const bool givenPost = !request.method.empty() && player::equalsNoCase(request.method.c_str(), "POST");
    if (!request.method.empty() && !givenGet && !givenPost)
        method = request.method;
    else
        // A POST without exact-length data from an application before API version 8 goes as GET.
        method = exactLength || (givenPost && defaultApiVersion >= 8) ? "POST" : "GET";
    if (method == "GET") {
        body.clear();
        hasBody = false;
    }
    userAgent = request.userAgent;
    manageCookies = optionByte(request.options, 0);
    followRedirects = optionByte(request.options, 1);
    useCache = optionByte(request.options, 2);
    cacheResponse = optionByte(request.options, 3);
    authenticate = optionByte(request.options, 4);
    synchronous = optionByte(request.options, 5);
    runtimePrivileged = optionByte(request.options, 6);
    idleTimeout = request.idleTimeout;
    hasIdleTimeout = true;
    loadFlags = request.loadFlags;
    requesterVersion = request.requesterVersion;
}

void URLStreamProvider::notifyFailure()
{
    if (client)
        client->onFail();
}

bool URLStreamProvider::setFinalUrl(const std::string& text)
{
    finalUrl = text;
    return client ? client->checkUrl(text.c_str()) : true;
}

void URLStreamProvider::setResponseHeaders(const HttpHeaders& headers, int32_t newStatus)
{
    responseHeaders = std::make_unique<HttpHeaders>(headers);
    if (client)
        client->onResponseHeaders(responseHeaders.get(), newStatus);
}

bool URLStreamProvider::redirectTo(const std::string& newUrl)
{
    static const char* const kFollowedSchemes[] = {"http://", "https://", "ftp://", "rtmp://"};
    bool followable = false;
    for (const char* scheme : kFollowedSchemes)
        followable = followable || player::skipPrefixNoCase(newUrl.c_str(), scheme);
    if (followable && sameOrigin(newUrl, originalUrl)) {
        url = newUrl;
        restart(true);
        return true;
    }
    const HttpHeaders custom(headerText.c_str(), HttpHeaders::skipFirstLine);
    if (!custom.hasHeaders()) {
        finish(false);
        return false;
    }
    // The request's own headers go to another origin only as its policy files allow. The client
    // may end the load, or let the provider go, as it hears of a refusal.
    auto refuse = [this, present = std::weak_ptr<bool>(present_), newUrl] {
        if (client)
            client->reportHeaderRefusal(newUrl.c_str());
        if (!present.expired() && !closed())
            finish(false);
    };
    if (!headerPolicyCheck) {
        refuse();
        return false;
    }
    std::vector<std::string> names;
    for (const player::SkellanString& name : custom.names())
        names.emplace_back(name.text());
    const std::weak_ptr<bool> present = present_;
    headerPolicyCheck(newUrl, names, [this, present, newUrl, refuse](bool allowed) {
        if (present.expired() || closed())
            return;
        if (!allowed)
            return refuse();
        url = newUrl;
        restart(true);
    });
    return !present.expired() && !closed();
}

bool URLStreamProvider::loginAnswers(const std::string& target) const
{
    return player::skipPrefixNoCase(target.c_str(), "https://") && sameOrigin(target, originalUrl);
}

bool URLStreamProvider::adjustMethodForRedirect(int32_t redirectStatus)
{
    if (method == "POST" && redirectStatus != 307) {
        method = "GET";
    } else if (method != "GET" && method != "HEAD") {
        return false;
    }
    body.clear();
    hasBody = false;
    return true;
}

bool URLStreamProvider::checkMultipartBody() const
{
    if (!hasBody)
        return false;
    player::SkellanString type;
    if (!HttpHeaders(headerText.c_str(), HttpHeaders::contentType).getValue("Content-Type", type))
        return false;
    return player::checkMultipartFormData(type.text(), reinterpret_cast<const char*>(body.data()), int32_t(body.size()));
}

void URLStreamProvider::close()
{
    if (closed_)
        return;
    closed_ = true;
    cancel();
}

void URLStreamProvider::finish(bool succeeded)
{
    if (closed_)
        return;
    Callback* told = client;
    close();
    finalUrl.clear();
    body.clear();
    hasBody = false;
    // The client may delete this provider while it hears the end.
    if (!told)
        return;
    if (succeeded)
        told->onComplete();
    else
        told->onFail();
}

void URLStreamProvider::releaseRequest()
{
    finalUrl.clear();
    userAgent.clear();
    body.clear();
    hasBody = false;
    if (client)
        client->detach();
}

} // namespace net
