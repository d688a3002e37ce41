#include "player/CStringFunctions.h"
#include "player/ConfigSettings.h"
#include "player/MultipartFormData.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkServices.h"
#include "player/core/URLPolicy.h"
#include "player/core/URLRequest.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace player {

namespace {

// The content type of a request's headers: a "Content-Type:" line, or the whole text when it is a
// bare value.
std::optional<std::string> contentTypeOf(const std::string& headers)
{
    if (headers.empty())
        return std::nullopt;
    size_t lineStart = 0;
    while (lineStart < headers.size()) {
        size_t lineEnd = headers.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = headers.size();
        std::string line = headers.substr(lineStart, lineEnd - lineStart);
        if (const char* value = skipPrefixNoCase(line.c_str(), "Content-Type:")) {
            while (*value == ' ' || *value == '\t')
                ++value;
            return std::string(value);
        }
        lineStart = lineEnd + 1;
    }
    if (headers.find(':') == std::string::npos)
        return headers;
    return std::nullopt;
}

bool isAsFunctionUrl(const std::string& url)
{
    return startsWithNoCase(url, "asfunction:");
}

} // namespace

URLRequest::URLRequest(CorePlayer* player)
{
    // The requester's context is set after construction: here only a user event or a privileged
    // call makes the request privileged.
    privileged = player && player->isPrivilegedContext(nullptr);
}

URLRequest::~URLRequest()
{
    releaseLoaderListener();
}

void URLRequest::releaseLoaderListener()
{
    if (loaderListener) {
        loaderListener->release();
        loaderListener = nullptr;
    }
}

PolicyCheckRequest::~PolicyCheckRequest()
{
    if (!request)
        return;
    request->releaseLoaderListener();
    if (!request->keptByMaker)
        delete request;
}

bool CorePlayer::localFileReadDisabledFor(const SecurityContext* context) const
{
    const ConfigSettings* config = configuration();
    if (!config || !context)
        return false;
    const SecurityContextFacts facts {int32_t(context->sandboxType()), context->hasTrustedDomain() || context->isApplicationDomain()};
    return config->isLocalFileReadDisabled(&facts);
}

bool CorePlayer::isLocalFileUrl(const std::string& url, SecurityContext* context)
{
    if (!localFileReadDisabledFor(context))
        return false;
    return resolveRequestUrl(url, context).kind == UrlResolution::file;
}

bool CorePlayer::addUrlRequest(URLRequest* request)
{
    if (!request)
        return false;
    if (request->headers.size() > kMaxHeaderLength || (request->url && isLocalFileUrl(*request->url, request->securityContext))) {
        delete request;
        return false;
    }

    // A later request for the same receiver takes the earlier one's place in the queue.
    auto replaceFirst = [&](auto matches) {
        URLRequest* previous = nullptr;
        for (URLRequest* queued = urlRequestHead; queued; previous = queued, queued = queued->next) {
            if (!matches(*queued))
                continue;
            request->next = queued->next;
            (previous ? previous->next : urlRequestHead) = request;
            if (urlRequestTail == queued)
                urlRequestTail = request;
            delete queued;
            return true;
        }
        return false;
    };
    uint32_t flags = request->flags;
    bool dataKind = flags == URLRequest::dataTextLoad || flags == URLRequest::dataBinaryLoad || flags == URLRequest::dataVariablesLoad;
    if (request->legacyTarget && (swfVersion() > 7 || dataKind)
        && replaceFirst([&](const URLRequest& queued) { return queued.legacyTarget == request->legacyTarget; }))
        return true;
    if (request->target && !findClipByPath(*request->target, nullptr) && (swfVersion() > 8 || flags == URLRequest::clipTarget)
        && replaceFirst([&](const URLRequest& queued) { return queued.target && *queued.target == *request->target; }))
        return true;

    request->next = nullptr;
    (urlRequestTail ? urlRequestTail->next : urlRequestHead) = request;
    urlRequestTail = request;
    return true;
}

SecurityContext* CorePlayer::governingContext(URLRequest& request)
{
    if (!request.target)
        return request.legacyTarget ? securityContextOf(request.legacyTarget) : nullptr;
    if (request.legacyTarget)
        return securityContextOf(request.legacyTarget);
    legacy::ScriptObject* clip = findClipByPath(*request.target, request.securityContext);
    if (!clip)
        return request.securityContext;
    SecurityContext* clipContext = securityContextOf(clip);
    if (!clipContext)
        return request.securityContext;
    bool foreignCaller = request.callerSecurityContext && network
        && !sameOrigin(*network, request.callerSecurityContext->url(), clipContext->url(), true);
    if (!clipContext->firstMarker() && !foreignCaller)
        return clipContext;
    SecurityContext* governing = clipContext;
    if (request.url && !resolveUrl(*request.url, request.securityContext).host.empty())
        governing = request.callerSecurityContext ? request.callerSecurityContext : request.securityContext;
    return governing;
}

void CorePlayer::processUrlRequests(bool discard)
{
    deleteRetiredSoundMovies();
    if (!discard)
        discard = quitIfFatal();
    URLRequest* request = urlRequestHead;
    urlRequestHead = urlRequestTail = nullptr;
    while ((currentUrlRequest = request)) {
        request = request->next;
        URLRequest* current = currentUrlRequest;
        current->next = nullptr;
        if (discard || !current->url) {
            delete current;
            continue;
        }
        if (isAsFunctionUrl(*current->url)) {
            if (current->userInitiated && !(current->securityContext && current->securityContext->forbidsFunctionUrls())) {
                std::string call = current->url->substr(std::strlen("asfunction:"));
                std::optional<std::string> argument;
                if (size_t comma = call.find(','); comma != std::string::npos) {
                    argument = call.substr(comma + 1);
                    call.erase(comma);
                }
                if (current->privileged)
                    ++privilegedCallDepth;
                callFunctionUrl(current->callbackTarget, call, argument ? &*argument : nullptr);
                if (current->privileged && privilegedCallDepth > 0)
                    --privilegedCallDepth;
            }
            delete current;
            continue;
        }
        SecurityContext* governing = governingContext(*current);
        if (!current->target && !current->legacyTarget) {
            delete current;
            continue;
        }
        std::string resolved = swfVersion() >= 6 && !baseUrlText.empty() ? resolveUrl(*current->url, governing).url : *current->url;
        bool levelTarget = current->target && levelOfTargetName(*current->target) >= 0;
        int32_t kind = policyNavigation;
        if (current->legacyTarget || levelTarget || (current->flags & (URLRequest::clipTarget | URLRequest::windowLoad)))
            kind = (current->flags & URLRequest::dataKindMask) ? policyData : policyMovie;
        bool allowed = current->securityContext && checkUrlSchemePolicy(resolved, current->securityContext, kind, false) == policyAllowed;
        if (allowed && !current->postData.empty()) {
            if (std::optional<std::string> contentType = contentTypeOf(current->headers)) {
                bool refused = checkMultipartFormData(contentType->c_str(), reinterpret_cast<const char*>(current->postData.data()),
                                                      int32_t(current->postData.size()));
                allowed = !refused || current->privileged;
            }
        }
        if (!allowed) {
            refuseUrlRequest(current);
            continue;
        }
        if ((current->flags & URLRequest::loadVariables) && governing) {
            auto check = std::make_unique<PolicyCheckRequest>();
            check->player = this;
            check->context = governing;
            check->completion = &CorePlayer::onPolicyCheckDone;
            check->requesterUrl = governing->url();
            check->targetUrl = resolved;
            check->identityUrl = governing->identityUrl().url;
            check->kind = governing->exactDomainMatching() ? 1 : 2;
            check->prompt = true;
            check->request = current;
            PolicyCheckRequest::check(std::move(check));
            continue;
        }
        executeUrlRequest(current, current->flags & URLRequest::loadVariables, governing ? governing : current->securityContext);
        delete current;
    }
}

void CorePlayer::refuseUrlRequest(URLRequest* request)
{
    if (request->legacyTarget)
        callOnDataUndefined(request->legacyTarget);
    else if (request->loaderListener)
        broadcastLoadError(*request);
    delete request;
}

void CorePlayer::executeUrlRequest(URLRequest* request, bool isDataLoad, SecurityContext* context)
{
    auto requester = std::make_unique<URLLoadRequester>();
    requester->player = this;
    requester->context = context;
    requester->loadKind = isDataLoad ? 1 : 2;
    getUrl(*request, request->flags, std::move(requester), true, nullptr);
}

void CorePlayer::onPolicyCheckDone(PolicyCheckRequest& check, bool allowed)
{
    URLRequest* request = check.request;
    CorePlayer* player = check.player;
    if (!request || !player)
        return;
    if (allowed) {
        player->executeUrlRequest(request, true, check.context);
    } else if (request->legacyTarget) {
        player->callOnDataUndefined(request->legacyTarget);
    }
    request->legacyTarget = nullptr;
}

int32_t CorePlayer::loadIntoNewLevel(const std::string& url, const std::string& referrerUrl, SecurityContext* context, display::ScriptPlayer* movie)
{
    (void)movie;
    int32_t level = importLevelCounter++;
    URLRequest request(this);
    request.url = url;
    request.target = "_level" + std::to_string(level);
    request.securityContext = context;
    request.referrerUrl = referrerUrl;
    auto requester = std::make_unique<URLLoadRequester>();
    requester->player = this;
    requester->context = context;
    requester->loadKind = 2;
    getUrl(request, URLRequest::hiddenLevelImport, std::move(requester), false, nullptr);
    return level;
}

void CorePlayer::openExternalUrl(const std::string& url, const std::string& target, const std::vector<uint8_t>& postData, const std::string& headers)
{
    (void)headers;
    openInPlatform(url, target, postData);
}

void CorePlayer::openInPlatform(const std::string& url, const std::string& window, const std::vector<uint8_t>& postData)
{
    // The opener takes a URL and a window only: a body travels as the query.
    std::string opened = url;
    if (!postData.empty())
        opened.append(url.find('?') == std::string::npos ? "?" : "&").append(postData.begin(), postData.end());
    platformPlayer()->openUrl(opened.c_str(), window.c_str());
}

void CorePlayer::deleteUrlRequests(URLRequest* head)
{
    while (head) {
        URLRequest* next = head->next;
        delete head;
        head = next;
    }
}

} // namespace player
