#include "net/url/PlayerNetworkServices.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "display/ScriptPlayer.h"
#include "gc/DiagnosticsHooks.h"
#include "legacy/HeldValue.h"
#include "net/security/SecurityContextTable.h"
#include "net/security/UrlResolution.h"
#include "platform/host/foundation/RunLoop.h"
#include "player/CStringFunctions.h"
#include "player/core/CorePlayer.h"
#include "player/core/PolicyFileManager.h"
#include "player/core/URLPolicy.h"
#include "player/core/URLRequest.h"
#include "player/core/script/PlayerQvmCore.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace net {

using player::LoadTarget;
using player::URLRequest;

namespace {

// Load-listener events, in the order a load may send them.
enum ListenerEvent { loadStart, loadComplete, loadProgress, loadError };

// The requester's kinds of load that its final URL is checked for.
constexpr int32_t kDataLoad = 1;
constexpr int32_t kContentLoad = 2;
constexpr int32_t kOwnDomainContentLoad = 4;

} // namespace

// The client of one load: the player's hooks feed the receiving movie, the listener record hears
// the load's events.
class PlayerNetworkServices::LoadStream final : public player::URLStream, private URLStreamProvider::Callback
{
public:
    LoadStream(player::CorePlayer& player, player::URLStreamStart start, const ProviderFactory& makeProvider, uint32_t id)
        : player_(player), start_(std::move(start)), listener_(std::exchange(start_.listener, nullptr)), id_(id)
    {
        flags = start_.flags;
        contentVersion = start_.contentVersion;
        securityContext = start_.requester ? start_.requester->context : nullptr;
        player::UrlResolution url;
        player::resolveUrlText(start_.url, nullptr, url);
        if (url.valid && makeProvider)
            provider_ = makeProvider(this, start_);
        if (!provider_)
            return;
        URLStreamRequest request;
        request.url = url.url;
        request.body = start_.body.empty() ? nullptr : start_.body.data();
        request.bodyLength = uint32_t(start_.body.size());
        request.headerText = start_.headers;
        request.loadFlags = start_.flags;
        request.requesterVersion = start_.contentVersion;
        request.method = start_.body.empty() ? "GET" : "POST";
        request.userAgent = start_.userAgent ? start_.userAgent : "";
        // The player's options are bits; the provider's are bytes.
        request.options = 0;
        for (int option = 0; option < 8; ++option)
            request.options |= uint64_t((start_.options >> option) & 1) << (8 * option);
        provider_->setRequest(request);
        if (securityContext)
            provider_->headerPolicyCheck = [this](const std::string& target, const std::vector<std::string>& names,
                                                  URLStreamProvider::HeaderAnswer answer) {
                std::unique_ptr<player::PolicyCheckRequest> check = policyCheck(target);
                check->checkData = false;
                check->checkHeaders = true;
                check->headerNames = names;
                check->answer = std::move(answer);
                player::PolicyCheckRequest::check(std::move(check));
            };
        started_ = provider_->isAvailable();
    }

    ~LoadStream() override
    {
        // A data movie deletes itself when its load ends; one whose load never ended goes here.
        display::ScriptPlayer* movie = consumer();
        if (!loadDone && movie && movie->dataTarget() != display::ScriptPlayer::DataTarget::None)
            delete movie;
        *alive_ = false;
        releaseListener();
        if (provider_) {
            provider_->client = nullptr;
            provider_->close();
        }
    }

    bool started() const override { return started_; }
    void setProviderTimeoutMs(int32_t milliseconds) override
    {
        if (!provider_)
            return;
        provider_->hasIdleTimeout = milliseconds >= 0;
        provider_->idleTimeout = milliseconds >= 0 ? milliseconds : 0;
    }
    void closeMessageTarget() override
    {
        ended_ = true;
        if (provider_)
            provider_->close();
    }
    void noteDataArrived() override {}
    bool loadsIntoLevel0() const override
    {
        // The loads whose results go to data objects, sound streams or the player's own objects.
        constexpr uint32_t kNotIntoLevels = 0x65AC;
        const LoadTarget& target = start_.target;
        return !consumer() && !(flags & kNotIntoLevels) && target.kind != LoadTarget::clipPathTarget
               && (target.kind != LoadTarget::levelTarget || target.level == 0);
    }

    // The transfer starts from the run loop, once the player has the stream.
    void begin()
    {
        if (!started_) {
            ended_ = true;
            return;
        }
        platform::ns::RunLoop::current().perform([this, alive = alive_] {
            if (!*alive || ended_)
                return;
            if (diag::Telemetry* telemetry = player_.telemetry(); telemetry && telemetry->isConnected()) {
                telemetry->sendTime(".network.request.time");
                // A profile holds no secret: the URL goes without its query and login.
                telemetry->sendValue(".network.requesturl", urlForReport(provider_->url).c_str());
                telemetry->sendValue(".network.request.id", id_);
            }
            provider_->start();
        });
    }
    bool ended() const { return ended_; }

private:
    void release() override {}
    void startTransfer() override
    {
        if (provider_)
            provider_->start();
    }
    void reportHeaderRefusal(const char*) override
    {
        if (start_.contentVersion >= 7 && start_.target.kind == LoadTarget::objectTarget && start_.target.object)
            player_.callOnDataUndefined(start_.target.object);
    }
    bool onOpen() override
    {
        if (!provider_ || provider_->closed())
            return false;
        resolveTarget();
        if (!player_.streamOpened(*this)) {
            closeMessageTarget();
            return false;
        }
        return true;
    }
    void onResponseHeaders(const HttpHeaders* headers, int32_t) override
    {
        if (display::ScriptPlayer* movie = consumer(); movie && headers && headers->text())
            movie->setResponseHeaders(headers->text());
    }
    void setBytesTotal(int64_t total) override
    {
        if (display::ScriptPlayer* movie = consumer(); movie && total > 0)
            movie->setBytesTotal(int32_t(std::min<int64_t>(total, INT32_MAX)));
        const int32_t status = provider_ ? provider_->status : 0;
        if (listener_ && !listener_->started && (status == 0 || (status >= 200 && status <= 299)))
            notifyListener(loadStart);
    }
    bool checkUrl(const char* url) override
    {
        if (!provider_ || provider_->closed())
            return true;
        const int32_t kind = start_.requester ? start_.requester->loadKind : 0;
        // Content never comes from a URL that runs script.
        if ((kind == kContentLoad || kind == kOwnDomainContentLoad) && player::isScriptUrl(url)) {
            onFail();
            return false;
        }
        resolveTarget();
        display::ScriptPlayer* movie = consumer();
        if (!movie)
            return true;
        const std::string tested = finalUrlAsTested(url, movie->requestedUrl());
        if (climbsAboveRoot(urlPathOf(tested), true)) {
            onFail();
            return false;
        }
        player::UrlResolution resolved;
        player::resolveUrlText(tested, nullptr, resolved);
        // Content from the network never reads local files, whatever a redirect names.
        if (resolved.kind != player::UrlResolution::network && securityContext
            && securityContext->sandboxType() == player::SandboxType::remote) {
            onFail();
            return false;
        }
        movie->setUrls(movie->requestedUrl(), resolved.url);
        if ((kind == kDataLoad || kind == kOwnDomainContentLoad) && securityContext)
            checkFinalUrl(tested);
        return !provider_->closed();
    }
    // Data from the final URL is the requester's to read only as that URL's policy files say:
    // what arrives meanwhile waits, a refusal fails the load.
    void checkFinalUrl(const std::string& tested)
    {
        std::unique_ptr<player::PolicyCheckRequest> check = policyCheck(tested);
        policyPending_ = true;
        check->answer = [this, alive = alive_](bool allowed) {
            if (!*alive || ended_)
                return;
            policyPending_ = false;
            if (!allowed)
                return onFail();
            const std::vector<uint8_t> held = std::exchange(held_, {});
            if (!held.empty())
                onData(held.data(), int32_t(held.size()));
            if (*alive && completeHeld_)
                onComplete();
        };
        player::PolicyCheckRequest::check(std::move(check));
    }
    // A check of what the requester may do at target, by the requester's policy-file matching.
    std::unique_ptr<player::PolicyCheckRequest> policyCheck(const std::string& target) const
    {
        auto check = std::make_unique<player::PolicyCheckRequest>();
        check->player = &player_;
        check->context = securityContext;
        check->requesterUrl = securityContext->url();
        check->targetUrl = target;
        check->identityUrl = securityContext->identityUrl().url;
        check->kind = securityContext->exactDomainMatching() ? 1 : 2;
        return check;
    }
    void onData(const uint8_t* bytes, int32_t length) override
    {
        if (length <= 0 || ended_)
            return;
        const Span span(player_.telemetry(), ".network.loader.receive", id_);
        // A profile counts the time the movie spends on arriving bytes as input, not as script.
        const gc::SamplerPseudoFrame frame(player_.qvmCore() ? player_.qvmCore()->sampler : nullptr, "[io]");
        if (policyPending_) {
            held_.insert(held_.end(), bytes, bytes + length);
            return;
        }
        if (!player_.quitIssued)
            player_.onStreamData(*this, bytes, length);
        if (listener_ && consumer() && !consumer()->refused())
            notifyListener(loadProgress);
    }
    void onComplete() override
    {
        if (ended_)
            return;
        if (policyPending_) {
            completeHeld_ = true;
            return;
        }
        const Span span(player_.telemetry(), ".network.loader.close", id_);
        if (!listener_)
            reportHttpStatus();
        const int32_t status = provider_ ? provider_->status : 0;
        httpStatus = status;
        display::ScriptPlayer* movie = consumer();
        const bool failed = status == 404 || (movie && movie->refused());
        player_.streamComplete(*this);
        if (listener_)
            notifyListener(failed ? loadError : loadComplete);
        closeMessageTarget();
    }
    void onFail() override
    {
        if (finishing_ || ended_)
            return;
        finishing_ = true;
        httpStatus = provider_ ? provider_->status : 0;
        if (!listener_)
            reportHttpStatus();
        player_.onStreamFailed(*this);
        if (listener_)
            notifyListener(loadError);
        closeMessageTarget();
        finishing_ = false;
    }
    void detach() override
    {
        releaseListener();
        setConsumer(nullptr);
    }

    void releaseListener()
    {
        if (listener_)
            std::exchange(listener_, nullptr)->release();
    }

    // The receiving movie, chosen by the load's kind and target.
    void resolveTarget()
    {
        if (consumer() || targetResolved_)
            return;
        targetResolved_ = true;
        const LoadTarget& target = start_.target;
        display::ScriptPlayer* movie = nullptr;
        // A debug-information file goes to the debugger, never into the level of its movie.
        if (start_.flags & URLRequest::debugInformation) {
            movie = player_.newDebugFileStream(target.level);
        } else if (start_.flags & URLRequest::hiddenLevelImport) {
            movie = player_.newLoaderMovie(target.level);
            if (target.soundLoad) {
                // A sound movie reads its tags at once; a streamed one plays them as they come.
                movie->setLoadFlags(start_.flags & (display::ScriptPlayer::StreamedSound | display::ScriptPlayer::EventSound));
                movie->setImmediatePlay(true);
                movie->setSoundLoad(target.soundLoad);
            }
        } else if (!(start_.flags & URLRequest::loadVariables)) {
            if (target.kind == LoadTarget::levelTarget)
                movie = player_.movieForLevel(player_.levels ? player_.levels->displayList() : nullptr, target.level, false, false);
            else if (target.kind == LoadTarget::clipPathTarget)
                movie = player_.movieForClipTarget(player_.findClipTimelineByPath(target.path, securityContext));
        } else {
            // Variables and data loads: a movie of its own that feeds the target.
            movie = player_.newMovieForUrl(start_.url);
            switch (target.kind) {
            case LoadTarget::levelTarget:
                movie->setLevelTarget(target.level);
                break;
            case LoadTarget::clipPathTarget:
                movie->setPathTarget(target.path);
                break;
            default:
                movie->setObjectTarget(target.object, std::make_shared<const legacy::HeldScriptObject>(target.object));
                break;
            }
        }
        if (movie && provider_)
            movie->setUrls(start_.url, provider_->url);
        setConsumer(movie);
    }

    // Only data loads into script objects hear their status, and only content of version 8 on;
    // local files have none.
    void reportHttpStatus()
    {
        if (start_.contentVersion < 8 || player_.destroying || !(start_.flags & URLRequest::loadVariables) || !provider_)
            return;
        player::UrlResolution url;
        player::resolveUrlText(provider_->url, nullptr, url);
        if (url.kind == player::UrlResolution::file)
            return;
        resolveTarget();
        if (display::ScriptPlayer* movie = consumer())
            player_.callHttpStatus(movie, provider_->status);
    }

    void notifyListener(ListenerEvent event)
    {
        display::ScriptPlayer* movie = consumer();
        if (!listener_ || !movie || player_.destroying)
            return;
        // The record must watch the very target the load goes into.
        const LoadTarget& target = start_.target;
        if (target.kind == LoadTarget::clipPathTarget ? listener_->path != target.path
                                                      : !listener_->path.empty() || listener_->level != target.level)
            return;
        const int32_t status = provider_ ? provider_->status : 0;
        switch (event) {
        case loadStart:
            listener_->started = true;
            player_.callLoadListener(*listener_, "onLoadStart", movie, nullptr, 0, 0);
            return;
        case loadComplete:
            listener_->completed = true;
            player_.callLoadListener(*listener_, "onLoadComplete", movie, nullptr, status, 0);
            // The movie keeps no records of its own: the record's work is done.
            releaseListener();
            return;
        case loadProgress:
            player_.callLoadListener(*listener_, "onLoadProgress", movie, nullptr, std::max(movie->bytesReceived(), 0),
                                     std::max(movie->bytesTotal(), 0));
            return;
        case loadError:
            if (!listener_->completed)
                player_.callLoadListener(*listener_, "onLoadError", movie, listener_->started ? "LoadNeverCompleted" : "URLNotFound",
                                         status, 0);
            releaseListener();
            return;
        }
    }

    // A span of the load's work, valued with the load's number.
    class Span
    {
    public:
        Span(diag::Telemetry* telemetry, const char* name, uint32_t id)
            : telemetry_(telemetry && telemetry->spansLive() ? telemetry : nullptr), name_(name), id_(id)
        {
            if (telemetry_)
                begin_ = telemetry_->beginSpan();
        }
        ~Span()
        {
            if (!telemetry_)
                return;
            if (telemetry_->isConnected())
                telemetry_->sendSpanValue(name_, begin_, id_, false, false);
            telemetry_->spanEnded();
        }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        diag::Telemetry* telemetry_;
        const char* name_;
        uint32_t id_;
        uint64_t begin_ = 0;
    };

    player::CorePlayer& player_;
    player::URLStreamStart start_;
    player::LoaderListener* listener_ = nullptr;
    const uint32_t id_;
    std::unique_ptr<URLStreamProvider> provider_;
    bool started_ = false;
    bool ended_ = false;
    bool finishing_ = false;
    bool targetResolved_ = false;
    // The final URL's policy check has not answered yet: data and the end wait here.
    bool policyPending_ = false;
    std::vector<uint8_t> held_;
    bool completeHeld_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

PlayerNetworkServices::PlayerNetworkServices(player::CorePlayer& player, ProviderFactory makeProvider)
    : player_(player), makeProvider_(std::move(makeProvider))
{
}

PlayerNetworkServices::~PlayerNetworkServices() = default;

void PlayerNetworkServices::resolve(const std::string& text, const player::UrlResolution* base, player::UrlResolution& out)
{
    player::resolveUrlText(text, base, out);
}

void PlayerNetworkServices::resolvePath(const std::string& path, player::UrlResolution& out)
{
    player::resolvePathText(path, out);
}

player::URLStream* PlayerNetworkServices::startStream(player::URLStreamStart start)
{
    streams_.push_back(std::make_unique<LoadStream>(player_, std::move(start), makeProvider_, ++lastLoadId_));
    LoadStream* stream = streams_.back().get();
    stream->begin();
    return stream;
}

bool PlayerNetworkServices::validHeaderLines(const std::string& headers)
{
    return player::validHeaderText(headers);
}

void PlayerNetworkServices::requestPolicyFile(std::unique_ptr<player::PolicyCheckRequest> check)
{
    if (policyFiles_)
        return policyFiles_->checkRequest(std::move(check));
    check->complete(false);
}

bool PlayerNetworkServices::canonicalIpHost(const std::string& host, std::string& canonical)
{
    return player::canonicalIpLiteral(host, canonical);
}

bool PlayerNetworkServices::service()
{
    std::erase_if(streams_, [](const std::unique_ptr<LoadStream>& stream) { return stream->ended(); });
    return !streams_.empty();
}

size_t PlayerNetworkServices::openStreamCount() const
{
    return size_t(std::count_if(streams_.begin(), streams_.end(), [](const auto& stream) { return !stream->ended(); }));
}

} // namespace net
