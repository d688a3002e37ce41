#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "legacy/ScriptObject.h"
#include "player/CStringFunctions.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/NetworkServices.h"
#include "player/core/RemotingConnection.h"
#include "player/core/URLPolicy.h"
#include "player/core/URLRequest.h"

#include <utility>

namespace player {

namespace {

LoadTarget targetOf(const URLRequest& request)
{
    LoadTarget target;
    if (request.legacyTarget) {
        target.kind = LoadTarget::objectTarget;
        target.object = request.legacyTarget;
    } else if (int32_t level = request.target ? levelOfTargetName(*request.target) : -1; level >= 0) {
        target.kind = LoadTarget::levelTarget;
        target.level = level;
    } else if (request.target && (request.flags & URLRequest::clipTarget)) {
        target.kind = LoadTarget::clipPathTarget;
        target.path = *request.target;
    }
    target.soundLoad = request.soundLoad;
    return target;
}

} // namespace

URLStream::~URLStream()
{
    setConsumer(nullptr);
}

display::ScriptPlayer* URLStream::consumer() const
{
    return consumer_ ? consumer_->movie : nullptr;
}

void URLStream::setConsumer(display::ScriptPlayer* movie)
{
    if (consumer_) {
        // A movie never keeps a stream that no longer feeds it.
        if (consumer_->movie && consumer_->movie->loadedStream() == this)
            consumer_->movie->setLoadedStream(nullptr);
        display::ScriptPlayer::releaseHandle(consumer_);
    }
    consumer_ = movie ? movie->handle() : nullptr;
    if (consumer_)
        ++consumer_->referenceCount;
}

URLStream* CorePlayer::getUrl(URLRequest& request, uint32_t flags, std::unique_ptr<URLLoadRequester> requester, bool fromQueue,
                              void* loaderContext)
{
    SecurityContext* context = request.securityContext;
    if (!context || !request.url)
        return nullptr;
    const std::string& url = *request.url;
    if (isLocalFileUrl(url, context) || isPrintUrl(url))
        return nullptr;
    LoadTarget target = targetOf(request);
    // Host commands are run where the get-URL action runs, never from here.
    if (startsWithNoCase(url, "ZQCommand:"))
        return nullptr;
    bool navigation = target.kind == LoadTarget::undefinedTarget && !(flags & URLRequest::windowLoad);
    if (isScriptUrl(url)
        && !isScriptAccessAllowed(request.callerSecurityContext ? request.callerSecurityContext : context, false))
        return nullptr;
    std::string windowName = request.target ? *request.target : std::string();
    if (target.kind == LoadTarget::undefinedTarget && isSameWindowTarget(windowName) && !isScriptAccessAllowed(context, true))
        return nullptr;
    if (!windowName.empty() && navigation && context->sandboxType() == SandboxType::localWithFile && !isSameWindowTarget(windowName)
        && !equalsNoCase(windowName.c_str(), "_blank"))
        windowName = privateWindowName(windowName);

    // The listener goes with the load, which releases it when it refuses.
    if (!navigation)
        return platformPlayer()->loadUrl(url, target, request.postData, flags, request.headers, std::exchange(request.loaderListener, nullptr),
                                         std::move(requester), fromQueue, request.referrerUrl, loaderContext);
    // The listener stays with the request on every path that starts no load.
    requester.reset();

    std::string resolved = resolveUrlForContext(url, context).url;
    bool userInitiated = request.userInitiated || handlingUserEvent;
    if (!isNavigationSchemeAllowed(url, context, userInitiated) || resolved.empty())
        return nullptr;
    if (allowNetworking != 0 && !context->hasTrustedDomain())
        return nullptr;
    request.url = resolved;
    if (!request.headers.empty() && !(network && network->validHeaderLines(request.headers)))
        request.headers.clear();
    if (!request.target || *request.target != windowName)
        request.target = windowName;
    // The opener is the only place a navigation's URL goes.
    openInPlatform(*request.url, windowName, request.postData);
    return nullptr;
}

URLStream* CorePlayer::loadUrl(const std::string& url, const LoadTarget& target, const std::vector<uint8_t>& body, uint32_t flags,
                               const std::string& headers, LoaderListener* listener, std::unique_ptr<URLLoadRequester> requester,
                               bool fromQueue, const std::string& referrerUrl, void* loaderContext)
{
    auto refuse = [&] {
        if (listener)
            listener->release();
        return nullptr;
    };
    if (flags <= URLRequest::clipTarget && target.kind == LoadTarget::levelTarget && target.level == 0 && levelZeroLocked)
        return refuse();
    if (url.size() > kMaxLoadUrlLength)
        return refuse();
    SecurityContext* context = requester ? requester->context : nullptr;
    if (target.kind == LoadTarget::clipPathTarget) {
        legacy::ScriptObject* clip = findClipByPath(target.path, context);
        if (!clip)
            return refuse();
        if (!(flags & URLRequest::loadVariables))
            clearClipForLoad(static_cast<display::SObject*>(clip->displayObject()));
        if (url.empty() && swfVersion() >= 6)
            return refuse();
    }
    if (url.empty() && !(flags & URLRequest::loadVariables) && target.kind == LoadTarget::levelTarget) {
        unloadLevel(target.level);
        return refuse();
    }
    return loadFile(resolveUrl(url, context), target, body, flags, headers, listener, std::move(requester), fromQueue, referrerUrl,
                    loaderContext);
}

URLStream* CorePlayer::loadFile(const UrlResolution& url, const LoadTarget& target, const std::vector<uint8_t>& body, uint32_t flags,
                                const std::string& headers, LoaderListener* listener, std::unique_ptr<URLLoadRequester> requester,
                                bool fromQueue, const std::string& referrerUrl, void* loaderContext)
{
    SecurityContext* context = requester ? requester->context : nullptr;
    auto refuse = [&] {
        if (listener)
            listener->release();
        return nullptr;
    };
    if (!network || (url.kind == UrlResolution::file && isLocalFileUrl(url.url, context)))
        return refuse();
    if (target.kind == LoadTarget::clipPathTarget && !findClipByPath(target.path, context))
        return refuse();
    URLStreamStart start;
    start.url = url.url;
    start.body = body;
    start.headers = headers;
    start.listener = listener;
    start.target = target;
    start.flags = flags;
    start.requester = std::move(requester);
    start.fromQueue = fromQueue;
    start.referrerUrl = referrerUrl;
    start.contentVersion = context && context->contentVersion() > 0 ? context->contentVersion() : swfVersion();
    start.loaderContext = loaderContext;
    start.userAgent = kUserAgent;
    start.options = kAllRequestOptions;
    URLStream* stream = network->startStream(std::move(start));
    if (stream && (flags & URLRequest::remotingCall))
        stream->setProviderTimeoutMs(-1);
    if (stream && !stream->started())
        stream->closeMessageTarget();
    return stream;
}

void CorePlayer::loadRootMovie(const std::string& url, bool isPath, std::unique_ptr<URLLoadRequester> requester, bool fromQueue,
                               void* loaderContext)
{
    if (!network)
        return;
    UrlResolution resolution;
    if (isPath)
        network->resolvePath(url, resolution);
    else
        network->resolve(url, nullptr, resolution);
    baseUrl = resolution.url;
    fullScreenSourceRect.setEmpty();
    if (!destroying && !fatalError && frameContent)
        for (display::DisplayList* list : frameContent->displayLists())
            recalcStageLayout(list, 2);
    LoadTarget target;
    target.kind = LoadTarget::levelTarget;
    target.level = 0;
    (void)fromQueue;
    loadFile(resolution, target, {}, 0, {}, nullptr, std::move(requester), true, {}, loaderContext);
}

UrlResolution CorePlayer::resolveUrl(const std::string& url, SecurityContext* context)
{
    UrlResolution resolved;
    if (!network)
        return resolved;
    UrlResolution base;
    if (!context || resolveAgainstPlayerUrl) {
        network->resolve(baseUrlText.empty() || baseUrlText == "." ? baseUrl : baseUrlText, nullptr, base);
    } else {
        base = context->identityUrl();
    }
    network->resolve(url, &base, resolved);
    return resolved;
}

UrlResolution CorePlayer::resolveRequestUrl(const std::string& url, SecurityContext* context)
{
    return resolveUrl(url, context);
}

UrlResolution CorePlayer::resolveUrlForContext(const std::string& url, SecurityContext* context)
{
    if (!baseUrlText.empty())
        return resolveUrl(url, context);
    UrlResolution resolved;
    if (network)
        network->resolve(url, nullptr, resolved);
    return resolved;
}

display::ScriptPlayer* CorePlayer::findMovieByUrl(const std::string& url, SecurityContext* context)
{
    std::string resolved = resolveUrl(url, context).url;
    for (display::ScriptPlayer* movie = loaderMovies; movie; movie = movie->nextLevel) {
        if (movie->resolvedUrl().size() == resolved.size() && equalsNoCase(movie->resolvedUrl().c_str(), resolved.c_str()))
            return movie;
    }
    return nullptr;
}

display::ScriptPlayer* CorePlayer::findMovieByLevel(int32_t level) const
{
    for (display::ScriptPlayer* movie = loaderMovies; movie; movie = movie->nextLevel) {
        if (movie->layer() == level)
            return movie;
    }
    return nullptr;
}

bool CorePlayer::streamOpened(URLStream& stream)
{
    display::ScriptPlayer* consumer = stream.consumer();
    if (!consumer) {
        stream.closeMessageTarget();
        return false;
    }
    consumer->noteStreamOpened();
    return true;
}

RemotingConnection* CorePlayer::remotingAnswerOf(URLStream& stream, const void*& receiver)
{
    display::ScriptPlayer* consumer = stream.consumer();
    if (!(stream.flags & URLRequest::remotingCall) || !movieContent_ || !consumer
        || consumer->dataTarget() != display::ScriptPlayer::DataTarget::Object)
        return nullptr;
    receiver = consumer->dataReceiver();
    return movieContent_->legacyRuntime().remotingAnswering(receiver);
}

void CorePlayer::onStreamData(URLStream& stream, const uint8_t* bytes, int32_t length)
{
    if (fatalError)
        return;
    stream.noteDataArrived();
    bool first = stream.bytesDelivered == 0;
    stream.bytesDelivered += length;
    display::ScriptPlayer* consumer = stream.consumer();
    const void* receiver = nullptr;
    if (RemotingConnection* remoting = remotingAnswerOf(stream, receiver))
        remoting->appendAnswer(receiver, bytes, size_t(length));
    else if (consumer && !(stream.flags & URLRequest::remotingCall))
        consumer->pushData(bytes, length, first);
}

void CorePlayer::streamComplete(URLStream& stream)
{
    stream.loadDone = true;
    display::ScriptPlayer* consumer = stream.consumer();
    if (!consumer || !consumer->player())
        return;
    if (stream.flags & URLRequest::remotingCall) {
        const void* receiver = nullptr;
        if (RemotingConnection* remoting = remotingAnswerOf(stream, receiver))
            remoting->finishAnswer(receiver);
        // The load's own movie goes with the end of its load.
        if ((consumer = stream.consumer()))
            consumer->streamDone(1, stream.contentVersion);
        return;
    }
    // Before the end of load, which may delete a data load's movie.
    consumer->setLoadedStream(&stream);
    consumer->streamComplete();
    consumer->streamDone(1, stream.contentVersion);
}

void CorePlayer::onStreamFailed(URLStream& stream)
{
    if (stream.failureReported)
        return;
    stream.failureReported = true;
    stream.loadDone = true;
    const void* receiver = nullptr;
    if (RemotingConnection* remoting = remotingAnswerOf(stream, receiver); remoting && !inFatalShutdown)
        remoting->failAnswer(receiver, stream.httpStatus, false);
    display::ScriptPlayer* consumer = stream.consumer();
    if (!inFatalShutdown && consumer && consumer->player() && !destroying)
        consumer->streamDone(0, stream.contentVersion);
}

} // namespace player
