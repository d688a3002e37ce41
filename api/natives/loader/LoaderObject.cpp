#include "api/natives/loader/LoaderObject.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/loader/LoaderClass.h"
#include "api/natives/loader/ApplicationDomainObject.h"
#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/natives/media/MicrophoneInstance.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/PolicyChecks.h"
#include "api/natives/net/URLRequestObject.h"
#include "api/natives/system/SecurityDomainObject.h"
#include "api/natives/system/SkellanNetScript.h"

#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "player/core/CorePlayerContent.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "gc/GC.h"
#include "net/ConnectionEngine.h"
#include "player/ScriptPlayerHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/abc/Namespace.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace api {

namespace {

constexpr int32_t kShareableBytes = 3735;
constexpr int32_t kEmptyBytes = 2100;
constexpr int32_t kNoStreamOpen = 2029;
constexpr int32_t kStreamError = 2032;
constexpr int32_t kDigestNotAllowed = 2042;
constexpr int32_t kHeadersRefused = 2170;
constexpr int32_t kMultipleApplicationDomains = 3747;
constexpr int32_t kFirstVersionWithOneDomain = 19;
constexpr int32_t kFirstVersionWithDeblocking = 10;
constexpr int32_t kFirstVersionWithContentParent = 11;
constexpr int32_t kParentIsALoader = 2194;
constexpr int32_t kParameterNotAString = 2196;
constexpr int32_t kForeignApplicationDomain = 2112;
constexpr int32_t kForeignSecurityDomain = 2113;
constexpr int32_t kImportFromLocalContent = 2142;
constexpr int32_t kBytesWithSecurityDomain = 2114;
constexpr int32_t kBytesWithPolicyFile = 2115;
constexpr int32_t kNoApplicationDomain = 1507;
constexpr int32_t kContentRefused = 2193;
constexpr int32_t kParentMayNotReach = 2047;
constexpr int32_t kParentAddChildFailed = 2195;
constexpr int32_t kFirstGenerationContentMoved = 2180;
// Loaded movies place their roots at depths no level or timeline uses, each its own, before the
// root moves under its loader.
// Below the player's internal layers, which skip the security-context checks.
constexpr int32_t kFirstLoadedMovieDepth = 0x7D000000;
constexpr int32_t kLoadedMovieDepths = 0x00FFFFFF;

// Workers' players load movies on their own threads.
int32_t nextLoadedMovieDepth()
{
    static std::atomic<int32_t> serial {0};
    int32_t last = serial.load(std::memory_order_relaxed);
    int32_t next;
    do {
        next = (last + 1) % kLoadedMovieDepths;
    } while (!serial.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return kFirstLoadedMovieDepth + next;
}

bool hasSwfSignature(const vm::ByteArray& data)
{
    if (data.length() <= 3)
        return false;
    const uint8_t* bytes = data.data();
    const bool signature = (bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z') && bytes[1] == 'W' && bytes[2] == 'S';
    return signature && bytes[3] != 0;
}

bool endsInSwf(const std::string& url)
{
    if (url.size() < 4)
        return false;
    std::string tail = url.substr(url.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".swf";
}

// Whether the class of the traits, or a base class, is the player class of that package and name.
bool isOfPlayerClass(const vm::Traits* traits, const char* package, const char* name)
{
    for (; traits; traits = traits->base()) {
        if (traits->name() && traits->name()->equalsLatin1(name) && traits->ns() && traits->ns()->uri()
            && traits->ns()->uri()->equalsLatin1(package))
            return true;
    }
    return false;
}

// The kind of local sandbox a requester asks its loads to match: 1 local with file system, 2
// local with networking, 0 for every other sandbox (they are not held to the rule).
int localSandboxKind(int32_t sandboxType)
{
    switch (sandboxType) {
    case player::PlayerSystemServices::kLocalWithFile: return 1;
    case player::PlayerSystemServices::kLocalWithNetwork: return 2;
    default: return 0;
    }
}

const player::PlayerToplevel::EnumRow kDecodingPolicies[] = {{"onDemand", 0}, {"onLoad", 1}, {nullptr, 0}};

// The character a loaded image's pixels live in.
constexpr uint16_t kWrappedImageId = 1;

bool isImageKind(int32_t kind)
{
    switch (kind) {
    case display::ScriptPlayer::Jpeg:
    case display::ScriptPlayer::Png:
    case display::ScriptPlayer::Gif:
    case display::ScriptPlayer::JpegXr:
        return true;
    default:
        return false;
    }
}

} // namespace

LoaderObject::LoaderObject(vm::VTable* vtable, vm::VMObject* delegate)
    : DisplayObject(vtable, delegate), gate_(*this, [this](bool allowed, const std::string&) {
          if (display::ScriptPlayer* movie = info()->movie())
              movie->setPolicyVerdict(allowed ? 1 : 4);
          return true;
      })
{
}

LoaderObject::~LoaderObject()
{
    if (policyToken_)
        *policyToken_ = false;
    stream_.reset();
    gc::RCObject::clearSlot(&info_);
    gc::RCObject::clearSlot(&content_);
    gc::RCObject::clearSlot(&uncaughtErrorEvents_);
    gc::RCObject::clearSlot(&requestedContentParent_);
}

void LoaderObject::ctor()
{
    ensureNode(display::SCharacter::Sprite);
    if (!info_)
        gc::GC::writeBarrierRC(collector(), this, &info_,
                               static_cast<vm::VMObject*>(LoaderInfoObject::create(playerToplevel(), nullptr, this)));
}

LoaderInfoObject* LoaderObject::info() const
{
    return static_cast<LoaderInfoObject*>(info_);
}

vm::VMObject* LoaderObject::get_contentLoaderInfo() const
{
    return info_;
}

bool LoaderObject::mayReach(player::SecurityContext* caller)
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    display::ScriptPlayer* loaded = info()->movie();
    player::SecurityContext* owner = services && loaded ? services->securityContextOf(loaded) : nullptr;
    if (!caller || !owner || caller == owner || info()->loadedFromBytes())
        return true;
    return services->canAccess(getCreatorSecurityContext(), owner);
}

void LoaderObject::checkReach(const char* operation)
{
    player::PlayerToplevel* top = playerToplevel();
    player::SecurityContext* caller = runningSecurityContext(playerCore());
    if (mayReach(caller))
        return;
    player::PlayerSystemServices* services = top->systemServices();
    display::ScriptPlayer* loaded = info()->movie();
    top->throwError(vm::kClassSecurityError, kContentRefused, core()->internStringLatin1(operation),
                    NetText::stringOf(core(), services->contextUrl(caller)),
                    NetText::stringOf(core(), loaded ? loaded->resolvedUrl() : std::string()));
}

vm::VMObject* LoaderObject::get_content()
{
    if (!content_)
        return nullptr;
    checkReach("Loader.content");
    return content_;
}

void LoaderObject::_setUncaughtErrorEvents(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &uncaughtErrorEvents_, value);
}

void LoaderObject::checkParentAndParameters(vm::VMObject* requestedContentParent, vm::Atom parameters, int32_t callerVersion)
{
    if (callerVersion < kFirstVersionWithContentParent)
        return;
    vm::VMCore* core = this->core();
    if (requestedContentParent && isOfPlayerClass(requestedContentParent->traits(), "skellan.display", "Loader"))
        toplevel()->throwError(vm::kClassIllegalOperationError, kParentIsALoader, core->internStringLatin1("LoaderContext.requestedContentParent"));
    if (vm::atomKind(parameters) != vm::kObjectTag || vm::atomIsNull(parameters))
        return;
    auto* given = static_cast<vm::VMObject*>(vm::atomPointer(parameters));
    for (int32_t index = given->nextNameIndex(0); index > 0; index = given->nextNameIndex(index)) {
        const vm::Atom value = given->nextValue(index);
        if (vm::atomKind(value) != vm::kStringTag || vm::atomIsNull(value))
            toplevel()->throwError(vm::kClassIllegalOperationError, kParameterNotAString, core->internStringLatin1("LoaderContext.parameters"));
    }
    info()->setParameters(given);
}

void LoaderObject::checkApplicationDomainOwner(vm::VMObject* applicationDomain)
{
    player::PlayerToplevel* top = playerToplevel();
    player::PlayerSystemServices* services = top->systemServices();
    auto* given = static_cast<ApplicationDomainObject*>(applicationDomain);
    if (services && given->securityDomainRecord() != services->securityDomainRecord(top->currentSecurityContext()))
        top->throwError(vm::kClassSecurityError, kForeignApplicationDomain);
}

void LoaderObject::checkSingleApplicationDomain(vm::VMObject* applicationDomain)
{
    auto* given = static_cast<ApplicationDomainObject*>(applicationDomain);
    if (!given || !given->isCurrentDomain())
        toplevel()->throwError(vm::kClassIllegalOperationError, kMultipleApplicationDomains);
}

namespace {

// The movie of a load that a new load replaces, held for the span of the call: once the new load
// passed its checks, the old movie's root timeline stops advancing where it stands.
class ReplacedMovie {
public:
    explicit ReplacedMovie(display::ScriptPlayer* movie) : handle_(movie ? movie->handle() : nullptr)
    {
        if (handle_)
            ++handle_->referenceCount;
    }
    ~ReplacedMovie()
    {
        if (handle_)
            display::ScriptPlayer::releaseHandle(handle_);
    }
    ReplacedMovie(const ReplacedMovie&) = delete;
    ReplacedMovie& operator=(const ReplacedMovie&) = delete;

    void freeze()
    {
        if (display::ScriptPlayer* movie = handle_ ? handle_->movie : nullptr)
            movie->setFlags(movie->flags() | display::ScriptThread::AdvanceDisabled);
    }

private:
    player::ScriptPlayerHandle* handle_;
};

} // namespace

display::ScriptPlayer* LoaderObject::newContentMovie(const std::string& url)
{
    display::ScriptPlayer* movie = playerCore()->player().newLoaderContentMovie(nextLoadedMovieDepth());
    movie->setUrls(url, url);
    movie->setLoaderInfo(info());
    info()->bind(movie, this);
    return movie;
}

void LoaderObject::_load(vm::VMObject* request, bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                         vm::VMObject* requestedContentParent, vm::Atom parameters, double, bool, vm::String* imageDecodingPolicy)
{
    player::PlayerToplevel* top = playerToplevel();
    top->checkNullArgument(request, "request");
    auto* fields = static_cast<URLRequestObject*>(request);
    if (fields->hasDigest())
        top->throwError(vm::kClassIOError, kDigestNotAllowed);
    takeDecodingPolicy(imageDecodingPolicy);
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    callerVersion_ = caller ? caller->version() : 0;
    ReplacedMovie replaced(state_ != kIdle ? info()->movie() : nullptr);
    info()->reset();
    checkParentAndParameters(requestedContentParent, parameters, callerVersion_);
    unloadContent();
    closeStream();
    promiseLoading_ = false;

    URLTransportRequest sent = fields->transportRequest();
    if (!SkellanNetScript::checkLoadPolicy(this, "Loader.load", sent.url, !sent.body.empty() || !sent.headers.empty()))
        return;
    player::PlayerSystemServices* services = top->systemServices();
    if (applicationDomain)
        checkApplicationDomainOwner(applicationDomain);
    if (securityDomain && services) {
        player::SecurityContext* context = top->currentSecurityContext();
        if (services->sandboxType(context) != player::PlayerSystemServices::kRemote)
            top->throwError(vm::kClassSecurityError, kImportFromLocalContent, NetText::stringOf(core(), services->contextUrl(context)),
                            NetText::stringOf(core(), sent.url));
        if (static_cast<SecurityDomainObject*>(securityDomain)->record() != services->securityDomainRecord(context))
            top->throwError(vm::kClassSecurityError, kForeignSecurityDomain);
    }
    movieReload_ = false;
    if (callerVersion_ >= kFirstVersionWithOneDomain && endsInSwf(sent.url)) {
        checkSingleApplicationDomain(applicationDomain);
        // Movies that forbid reloading are refused the second time (ioError 3764).
        vm::ClassClosure* loaders = top->getClassByName(top->movieDomainEnv(), core()->internStringLatin1("skellan.display.Loader"));
        if (loaders)
            movieReload_ = static_cast<LoaderClass*>(loaders)->noteMovieUrl(sent.url);
    }
    URLTransport* transport = services ? services->urlTransport() : nullptr;
    if (!transport)
        top->throwError(vm::kClassIOError, kStreamError);
    sent.requester = top->currentSecurityContext();
    sent.checksOtherOrigins = services->policyFiles() != nullptr;
    sent.headerPolicyCheck = requestHeaderCheck(*services, sent.requester);
    requesterUrl_ = services->contextUrl(sent.requester);
    gate_.begin(services, sent.requester, sent.url, !checkPolicyFile);
    replaced.freeze();

    display::ScriptPlayer* movie = newContentMovie(sent.url);
    setRequestedContentParent(requestedContentParent);
    info()->setApplicationDomain(applicationDomain);
    movie->setRequesterSandboxKind(localSandboxKind(services->sandboxType(sent.requester)));
    info()->setLoadedFromBytes(false);
    url_ = sent.url;
    finalUrl_.clear();
    httpStatus_ = -1;
    bytesLoaded_ = bytesTotal_ = 0;
    totalTold_ = false;
    firstBlock_ = true;
    state_ = kLoading;
    ++loadSerial_;
    movie->setPolicyVerdict(checkPolicyFile ? 0 : 4);
    if (sent.headers.empty()) {
        sendRequest(sent, checkPolicyFile);
        return;
    }
    // The request's own headers go out only as the target's policy files allow their names.
    std::vector<std::string> names;
    for (const auto& header : sent.headers)
        names.push_back(header.first);
    policyToken_ = std::make_shared<bool>(true);
    sent.headerPolicyCheck(sent.url, names, [this, token = policyToken_, sent, checkPolicyFile](bool allowed) {
        if (!*token)
            return;
        policyToken_.reset();
        if (allowed)
            sendRequest(sent, checkPolicyFile);
        else
            refuseLoad(kHeadersRefused, sent.url);
    });
}

void LoaderObject::sendRequest(const URLTransportRequest& sent, bool checkPolicyFile)
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    URLTransport* transport = services ? services->urlTransport() : nullptr;
    display::ScriptPlayer* movie = info()->movie();
    if (!transport || !movie)
        return;
    // Content of another origin is readable by the loading code only as its policy files say:
    // asked for first when the context says so (the stream waits for the answer), else decided by
    // the files already known.
    if (checkPolicyFile) {
        policyToken_ = std::make_shared<bool>(true);
        auto answer = [this, token = policyToken_, movie, sent, transport](bool allowed) {
            if (!*token)
                return;
            policyToken_.reset();
            movie->setPolicyVerdict(allowed ? 1 : 4);
            stream_ = transport->start(sent, gate_);
        };
        if (startPolicyCheck(*services, sent.requester, sent.url, {}, answer))
            return;
        policyToken_.reset();
    } else if (startPolicyCheck(*services, sent.requester, sent.url, {},
                                [movie](bool allowed) { movie->setPolicyVerdict(allowed ? 1 : 4); }, true)) {
        stream_ = transport->start(sent, gate_);
        return;
    }
    movie->setPolicyVerdict(1);
    stream_ = transport->start(sent, gate_);
}

void LoaderObject::headersRefused(const std::string& url)
{
    refuseLoad(kHeadersRefused, url);
}

// A refused load ends with the refusal alone: no "ioError" follows.
void LoaderObject::refuseLoad(int32_t errorId, const std::string& target)
{
    closeStream();
    state_ = kIdle;
    setRequestedContentParent(nullptr);
    dispatchHttpStatus();
    vm::String* arguments[2] = {NetText::stringOf(core(), requesterUrl_), NetText::stringOf(core(), target)};
    info()->dispatchSecurityErrorEvent(errorId, arguments, 2);
}

void LoaderObject::_loadBytes(vm::VMObject* bytes, bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                              vm::VMObject* requestedContentParent, vm::Atom parameters, double, bool, vm::String* imageDecodingPolicy)
{
    player::PlayerToplevel* top = playerToplevel();
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    const int32_t callerVersion = caller ? caller->version() : 0;
    ReplacedMovie replaced(state_ != kIdle ? info()->movie() : nullptr);
    info()->reset();
    checkParentAndParameters(requestedContentParent, parameters, callerVersion);
    bytesLoaded_ = bytesTotal_ = 0;
    top->checkNullArgument(bytes, "bytes");
    vm::ByteArray& data = static_cast<vm::ByteArrayObject*>(bytes)->bytes();
    if (data.isShareable())
        top->throwArgumentError(kShareableBytes);
    takeDecodingPolicy(imageDecodingPolicy);
    unloadContent();
    // A URL load still running would feed its movie into this loader's new content.
    closeStream();
    promiseLoading_ = false;
    if (data.length() == 0)
        top->throwArgumentError(kEmptyBytes);
    replaced.freeze();
    if (callerVersion >= kFirstVersionWithOneDomain && hasSwfSignature(data))
        checkSingleApplicationDomain(applicationDomain);
    display::ScriptPlayer* movie = startLocalLoad(checkPolicyFile, applicationDomain, securityDomain, caller);
    callerVersion_ = callerVersion;
    setRequestedContentParent(requestedContentParent);
    // Fed whole, now: the total, the data in one block, the end.
    const int32_t length = int32_t(data.length());
    movie->setBytesTotal(length);
    movie->pushData(data.data(), length, true);
    movie->streamComplete();
    movie->streamDone(1, callerVersion);
}

display::ScriptPlayer* LoaderObject::startLocalLoad(bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                                                   display::ScriptPlayer* caller)
{
    player::PlayerToplevel* top = playerToplevel();
    if (securityDomain)
        top->throwError(vm::kClassIllegalOperationError, kBytesWithSecurityDomain, core()->internStringLatin1("LoaderContext.securityDomain"));
    if (checkPolicyFile)
        top->throwError(vm::kClassIllegalOperationError, kBytesWithPolicyFile, core()->internStringLatin1("LoaderContext.checkPolicyFile"));
    if (!applicationDomain)
        top->throwArgumentError(kNoApplicationDomain);
    checkApplicationDomainOwner(applicationDomain);

    display::ScriptPlayer* movie = newContentMovie(caller ? caller->resolvedUrl() : std::string());
    info()->setApplicationDomain(applicationDomain);
    info()->setLoadedFromBytes(true);
    state_ = kLoading;
    return movie;
}

void LoaderObject::_loadFilePromiseStart(bool checkPolicyFile, vm::VMObject* applicationDomain, vm::VMObject* securityDomain,
                                         vm::VMObject* requestedContentParent, vm::Atom parameters, double, bool)
{
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    callerVersion_ = caller ? caller->version() : 0;
    ReplacedMovie replaced(state_ != kIdle ? info()->movie() : nullptr);
    info()->reset();
    checkParentAndParameters(requestedContentParent, parameters, callerVersion_);
    bytesLoaded_ = bytesTotal_ = 0;
    unloadContent();
    // A URL load still running would feed its movie into this loader's new content.
    closeStream();
    promiseLoading_ = false;
    replaced.freeze();
    startLocalLoad(checkPolicyFile, applicationDomain, securityDomain, caller);
    setRequestedContentParent(requestedContentParent);
    firstBlock_ = true;
    promiseLoading_ = true;
    info()->dispatchSimpleEvent(core()->internStringLatin1("open"), false, false);
}

void LoaderObject::_promiseLoadProgress(vm::VMObject* bytes)
{
    playerToplevel()->checkNullArgument(bytes, "bytes");
    vm::ByteArray& data = static_cast<vm::ByteArrayObject*>(bytes)->bytes();
    display::ScriptPlayer* movie = info()->movie();
    if (!promiseLoading_ || data.length() == 0 || !movie)
        return;
    const bool first = firstBlock_;
    firstBlock_ = false;
    movie->pushData(data.data(), int32_t(data.length()), first);
    data.setLength(0);
    data.setPosition(0);
}

void LoaderObject::endPromiseLoad()
{
    if (!promiseLoading_)
        return;
    promiseLoading_ = false;
    display::ScriptPlayer* movie = info()->movie();
    if (!movie)
        return;
    movie->streamComplete();
    movie->setBytesTotal(int32_t(std::min<uint32_t>(bytesLoaded_, uint32_t(std::numeric_limits<int32_t>::max()))));
    movie->streamDone(1, callerVersion_);
}

void LoaderObject::_dispatchIOErrorEvent(int32_t errorId)
{
    promiseLoading_ = false;
    info()->dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, nullptr);
}

double LoaderObject::_getJPEGLoaderContextdeblockingfilter(vm::Atom context)
{
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    if (!caller || caller->version() < kFirstVersionWithDeblocking || vm::atomKind(context) != vm::kObjectTag || vm::atomIsNull(context))
        return 0;
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(context));
    if (!isOfPlayerClass(object->traits(), "skellan.system", "JPEGLoaderContext"))
        return 0;
    vm::VMCore* core = this->core();
    double strength = 0;
    // A getter of a script subclass may throw: the strength is then 0.
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        strength = core->atomToNumber(toplevel()->getPublicProperty(context, core->internStringLatin1("deblockingFilter")));
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
    }
    return strength;
}

void LoaderObject::closeStream()
{
    if (policyToken_)
        *policyToken_ = false;
    policyToken_.reset();
    gate_.reset();
    stream_.reset();
}

void LoaderObject::dispatchHttpStatus()
{
    if (httpStatus_ == -1)
        return;
    info()->dispatchHTTPStatusEvent(core()->internStringLatin1("httpStatus"), false, false, httpStatus_, url_.c_str(),
                                    finalUrl_.empty() ? nullptr : finalUrl_.c_str());
}

void LoaderObject::opened()
{
    if (!info()->movie())
        return;
    info()->dispatchSimpleEvent(core()->internStringLatin1("open"), false, false);
}

void LoaderObject::received(const uint8_t* bytes, size_t count, uint64_t expectedTotal)
{
    const uint64_t serial = loadSerial_;
    display::ScriptPlayer* movie = info()->movie();
    if (!movie)
        return;
    if (!totalTold_ && expectedTotal > 0) {
        totalTold_ = true;
        movie->setBytesTotal(int32_t(std::min<uint64_t>(expectedTotal, uint64_t(std::numeric_limits<int32_t>::max()))));
        if (serial != loadSerial_ || !stream_)
            return;
    }
    const bool first = firstBlock_;
    firstBlock_ = false;
    movie->noteStreamOpened();
    movie->pushData(bytes, int32_t(count), first);
}

void LoaderObject::response(int32_t status, const std::vector<std::pair<std::string, std::string>>&, const std::string& responseUrl)
{
    httpStatus_ = status;
    finalUrl_ = responseUrl;
    info()->setRedirected(url_, responseUrl);
    // The transport opens before it sends: only an answer that brings content, or the content
    // itself, makes a later failure a broken-off load (2036) rather than a URL not found (2035).
    display::ScriptPlayer* movie = info()->movie();
    if (movie && (status == 0 || (status >= 200 && status <= 299)))
        movie->noteStreamOpened();
}

void LoaderObject::finished(bool failed)
{
    const uint64_t serial = loadSerial_;
    dispatchHttpStatus();
    // A listener may have closed this load or started the next one.
    if (serial != loadSerial_ || !stream_)
        return;
    stream_.reset();
    display::ScriptPlayer* movie = info()->movie();
    if (!movie)
        return;
    if (!failed)
        movie->streamComplete();
    movie->streamDone(failed ? 0 : 1, callerVersion_);
}

void LoaderObject::_unload(bool stopExecution, bool gc)
{
    closeStream();
    promiseLoading_ = false;
    info()->reset();
    unloadContent(stopExecution ? (gc ? kStopAndCollect : kStop) : kKeepRunning);
    setRequestedContentParent(nullptr);
    state_ = kIdle;
}

void LoaderObject::stopSubtree(display::SObject* root, display::ScriptPlayer* rootParentMovie)
{
    // Each object before its children, with the movie of its parent; scripts nest objects deeper than
    // the stack. Stopping changes no links.
    std::vector<std::pair<display::SObject*, display::ScriptPlayer*>> pending {{root, rootParentMovie}};
    while (!pending.empty()) {
        const auto [node, parentMovie] = pending.back();
        pending.pop_back();
        if (node != root && node->nextSibling)
            pending.emplace_back(node->nextSibling, parentMovie);
        node->freeOwnRenderCache();
        if (display::RenderRoot* layer = node->layer())
            layer->dropCache(true);
        if (MovieClipObject* clip = MovieClipObject::ofNode(node))
            clip->stop();
        if (node->timeline && node->timeline->displayObject() == node)
            node->timeline->stopStreamSound();
        display::ScriptPlayer* movie = node->timeline && node->timeline->movie() ? node->timeline->movie() : parentMovie;
        if (movie && movie != parentMovie) {
            player::PlayerQvmCore* qvm = playerCore();
            qvm->forgetMovie(movie);
            if (vm::VMObject* stage = qvm->stage())
                static_cast<EventDispatcherObject*>(stage)->removeListenersOfMovie(movie);
            if (qvm->player().microphones)
                MicrophoneInstanceManager::of(qvm->player()).releaseLoopback(movie);
            if (net::ConnectionEngine* connections = qvm->systemServices ? qvm->systemServices->connectionEngine() : nullptr)
                connections->closeForUnload(movie);
        }
        if (node->firstChild)
            pending.emplace_back(node->firstChild, movie);
    }
}

void LoaderObject::_close()
{
    if (!stream_ && !promiseLoading_ && !policyToken_)
        toplevel()->throwError(vm::kClassIOError, kNoStreamOpen);
    closeStream();
    promiseLoading_ = false;
}

void LoaderObject::unloadContent(Stopping stopping)
{
    if (!content_)
        return;
    vm::VMObject* content = content_;
    gc::GC::writeBarrierRC(collector(), this, &content_, static_cast<vm::VMObject*>(nullptr));
    info()->dispatchSimpleEvent(core()->internStringLatin1("unload"), false, false);
    auto* shown = static_cast<DisplayObject*>(content);
    if (stopping != kKeepRunning && shown->node())
        stopSubtree(shown->node(), node() && node()->timeline ? node()->timeline->movie() : nullptr);
    if (stopping == kStopAndCollect)
        collector()->requestCollection();
    if (shown->node() && node() && shown->node()->parent == node())
        ContainerNatives::removeChild(this, content);
}

void LoaderObject::setBytesTotal(int32_t total)
{
    bytesTotal_ = uint32_t(std::max(total, 0));
    dispatchProgress();
}

void LoaderObject::progress(int32_t bytes)
{
    bytesLoaded_ += uint32_t(std::max(bytes, 0));
    dispatchProgress();
}

void LoaderObject::dispatchProgress()
{
    info()->dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, bytesLoaded_, bytesTotal_);
}

void LoaderObject::dataComplete()
{
    if (state_ == kInitialised) {
        completeLoad();
        return;
    }
    state_ = kDataComplete;
}

void LoaderObject::takeDecodingPolicy(vm::String* policy)
{
    decodeOnLoad_ = policy && playerToplevel()->enumFromString(kDecodingPolicies, "imageDecodingPolicy", policy) == 1;
}

void LoaderObject::decodeLoadedImage()
{
    display::ScriptPlayer* movie = info()->movie();
    if (!movie || !isImageKind(movie->contentKind()))
        return;
    display::SCharacter* image = movie->findCharacter(kWrappedImageId);
    if (image && image->bitmapCore)
        image->bitmapCore->decodeNow(playerCore()->player().movieContent(), false);
}

void LoaderObject::setRequestedContentParent(vm::VMObject* parent)
{
    gc::GC::writeBarrierRC(collector(), this, &requestedContentParent_,
                           callerVersion_ >= kFirstVersionWithContentParent ? parent : static_cast<vm::VMObject*>(nullptr));
}

void LoaderObject::attachContent(DisplayObject* content)
{
    vm::VMObject* parent = requestedContentParent_;
    if (!parent || callerVersion_ < kFirstVersionWithContentParent) {
        ContainerNatives::addChild(this, content);
        return;
    }
    player::PlayerToplevel* top = playerToplevel();
    player::PlayerQvmCore* core = playerCore();
    player::PlayerSystemServices* services = top->systemServices();
    display::ScriptPlayer* loaded = info()->movie();
    player::SecurityContext* parentContext = static_cast<DisplayObject*>(parent)->getCreatorSecurityContext();
    player::SecurityContext* contentContext = services && loaded ? services->securityContextOf(loaded) : nullptr;
    if (parentContext && contentContext && parentContext != contentContext && !services->canAccess(parentContext, contentContext)) {
        ContainerNatives::addChild(this, content);
        vm::String* arguments[3] = {core->internStringLatin1("LoaderContext.requestedContentParent"),
                                    NetText::stringOf(core, services->contextUrl(parentContext)),
                                    NetText::stringOf(core, loaded->resolvedUrl())};
        info()->dispatchSecurityErrorEvent(kParentMayNotReach, arguments, 3);
        return;
    }
    // Stays reachable while the parent's own code runs, whatever that code does to the loader.
    vm::Atom shown = content->toAtom();
    player::PlayerQvmCore::ScriptEntry entry(core);
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        if (isOfPlayerClass(content->traits(), "skellan.display", "QVM1Movie"))
            top->throwArgumentError(kFirstGenerationContentMoved);
        const vm::Atom addChild = top->getPublicProperty(parent->toAtom(), core->internStringLatin1("addChild"));
        vm::Atom argv[2] = {parent->toAtom(), shown};
        top->callValue(addChild, 1, argv);
        frame.leave();
        return;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    const vm::Atom error = core->currentException->value;
    ContainerNatives::addChild(this, content);
    vm::String* name = core->internStringLatin1("addChild");
    info()->dispatchAsyncErrorEvent(core->internStringLatin1("asyncError"), false, false, core->formatPlayerError(kParentAddChildFailed, &name, 1),
                                    error);
}

void LoaderObject::completeLoad()
{
    state_ = kIdle;
    setRequestedContentParent(nullptr);
    info()->dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
    // For a debugger: every dispatcher that asked hears that this loader is done.
    playerCore()->dispatchAllComplete(this);
}

void LoaderObject::failed(int32_t errorId, const std::string& url)
{
    state_ = kIdle;
    setRequestedContentParent(nullptr);
    vm::String* text = core()->internStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
    info()->dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, text);
}

void LoaderObject::contentReady(display::SObject* root)
{
    DisplayObject* content = DisplayObject::of(root);
    if (!content || content == content_)
        return;
    unloadContent();
    // "onLoad": the image is decoded before anyone sees it.
    if (decodeOnLoad_)
        decodeLoadedImage();
    gc::GC::writeBarrierRC(collector(), this, &content_, static_cast<vm::VMObject*>(content));
    attachContent(content);
    const bool dataIn = state_ == kDataComplete;
    state_ = kInitialised;
    info()->init();
    if (dataIn)
        completeLoad();
}

} // namespace api
