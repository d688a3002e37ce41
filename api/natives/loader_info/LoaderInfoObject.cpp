#include "api/natives/loader_info/LoaderInfoObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/loader/ApplicationDomainObject.h"
#include "api/natives/loader/LoaderObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/system/SandboxBridgeProxy.h"

#include "display/ReaderBuffer.h"
#include "display/ScriptPlayer.h"
#include "gc/GC.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"
#include "player/core/script/ScriptApiServices.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>

namespace api {

namespace {

constexpr int32_t kNotSufficientlyLoaded = 2099;
constexpr int32_t kNotAMovie = 2098;
constexpr int32_t kBridgeRefused = 3206;
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kBytesRefused = 2121;
constexpr int32_t kDomainRefused = 2119;
constexpr int32_t kReachRefused = 2193;
// Callers of content versions up to this one may not read the loader or content before "init".
constexpr int32_t kLastVersionCheckingReach = 9;

const char* contentTypeOf(int32_t kind)
{
    switch (kind) {
    case display::ScriptPlayer::MovieOrText: return "application/x-Thrumble-skellan";
    case display::ScriptPlayer::Jpeg: return "image/jpeg";
    case display::ScriptPlayer::Png: return "image/png";
    case display::ScriptPlayer::Gif: return "image/gif";
    case display::ScriptPlayer::JpegXr: return "image/jpegxr";
    case display::ScriptPlayer::QtfTexture: return "image/atf";
    default: return nullptr;
    }
}

} // namespace

LoaderInfoObject::~LoaderInfoObject()
{
    // A movie still loading must not report to a LoaderInfo that is gone.
    if (movieHandle_ && movieHandle_->movie && movieHandle_->movie->loaderInfo() == this)
        movieHandle_->movie->setLoaderInfo(nullptr);
    if (movieHandle_)
        display::ScriptPlayer::releaseHandle(movieHandle_);
    movieHandle_ = nullptr;
    gc::RCObject::clearSlot(&loader_);
    gc::RCObject::clearSlot(&uncaughtErrorEvents_);
    gc::RCObject::clearSlot(&sharedEvents_);
    gc::RCObject::clearSlot(&parameters_);
    gc::RCObject::clearSlot(&bytes_);
    gc::RCObject::clearSlot(&applicationDomain_);
    gc::RCObject::clearSlot(&parentBridge_.object);
    gc::RCObject::clearSlot(&childBridge_.object);
    gc::RCObject::clearSlot(&contentType_);
}

LoaderInfoObject* LoaderInfoObject::create(player::PlayerToplevel* toplevel, display::ScriptPlayer* movie, vm::VMObject* loader)
{
    auto* core = static_cast<player::PlayerQvmCore*>(toplevel->core());
    vm::ClassClosure* type = toplevel->playerClass(core->playerApiBlock()->classIds.loaderInfo);
    if (!type)
        return nullptr;
    vm::Atom argv[1] = {type->toAtom()};
    auto* info = static_cast<LoaderInfoObject*>(vm::atomPointer(type->construct(0, argv)));
    info->bind(movie, loader);
    return info;
}

display::ScriptPlayer* LoaderInfoObject::movie()
{
    if (!movieHandle_ || movieHandle_->movie)
        return movieHandle_ ? movieHandle_->movie : nullptr;
    display::ScriptPlayer::releaseHandle(movieHandle_);
    movieHandle_ = nullptr;
    return nullptr;
}

void LoaderInfoObject::bind(display::ScriptPlayer* movie, vm::VMObject* loader)
{
    if (movieHandle_)
        display::ScriptPlayer::releaseHandle(movieHandle_);
    movieHandle_ = nullptr;
    if (movie) {
        movieHandle_ = movie->handle();
        ++movieHandle_->referenceCount;
    }
    gc::GC::writeBarrierRC(collector(), this, &loader_, loader);
    gc::GC::writeBarrierRC(collector(), this, &uncaughtErrorEvents_, static_cast<vm::VMObject*>(nullptr));
    gc::GC::writeBarrierRC(collector(), this, &bytes_, static_cast<vm::VMObject*>(nullptr));
}

void LoaderInfoObject::reset()
{
    if (display::ScriptPlayer* loaded = movie(); loaded && loaded->loaderInfo() == this)
        loaded->setLoaderInfo(nullptr);
    if (movieHandle_)
        display::ScriptPlayer::releaseHandle(movieHandle_);
    movieHandle_ = nullptr;
    gc::GC::writeBarrierRC(collector(), this, &contentType_, static_cast<vm::String*>(nullptr));
    gc::GC::writeBarrierRC(collector(), this, &parameters_, static_cast<vm::VMObject*>(nullptr));
    gc::GC::writeBarrierRC(collector(), this, &bytes_, static_cast<vm::VMObject*>(nullptr));
    gc::GC::writeBarrierRC(collector(), this, &applicationDomain_, static_cast<vm::VMObject*>(nullptr));
    width_ = height_ = 0;
    swfVersion_ = scriptVersion_ = 0;
    frameRate_ = 0;
    ready_ = isMovie_ = redirectedElsewhere_ = false;
}

LoaderObject* LoaderInfoObject::loaderObject() const
{
    return static_cast<LoaderObject*>(loader_);
}

void LoaderInfoObject::dispatchError(int errorId, const std::string& argument)
{
    if (LoaderObject* loader = loaderObject())
        loader->failed(errorId, argument);
}

void LoaderInfoObject::throwSecurityError(int errorId)
{
    toplevel()->throwError(vm::kClassSecurityError, errorId);
}

void LoaderInfoObject::progress(int32_t bytes)
{
    if (LoaderObject* loader = loaderObject())
        loader->progress(bytes);
}

void LoaderInfoObject::setBytesTotal(int32_t bytes)
{
    if (LoaderObject* loader = loaderObject())
        loader->setBytesTotal(bytes);
}

void LoaderInfoObject::complete()
{
    if (LoaderObject* loader = loaderObject())
        loader->dataComplete();
}

void LoaderInfoObject::close()
{
    if (LoaderObject* loader = loaderObject())
        loader->closeStream();
}

bool LoaderInfoObject::isReload() const
{
    LoaderObject* loader = loaderObject();
    return !fromBytes_ && loader && loader->isMovieReload();
}

bool LoaderInfoObject::hasContent() const
{
    LoaderObject* loader = loaderObject();
    return loader && loader->content();
}

void LoaderInfoObject::setContent(display::SObject* content)
{
    pendingContent_ = content;
}

void LoaderInfoObject::completeInit()
{
    display::SObject* content = pendingContent_;
    pendingContent_ = nullptr;
    if (LoaderObject* loader = loaderObject(); loader && content)
        loader->contentReady(content);
}

void LoaderInfoObject::init()
{
    ready_ = true;
    if (!movie())
        return;
    fill();
    dispatchSimpleEvent(core()->internStringLatin1("init"), false, false);
}

void LoaderInfoObject::fill()
{
    display::ScriptPlayer* loaded = movie();
    const int32_t kind = loaded->contentKind();
    const char* type = contentTypeOf(kind);
    if (!type)
        return;
    if (kind == display::ScriptPlayer::MovieOrText) {
        isMovie_ = true;
        swfVersion_ = uint32_t(loaded->version());
        scriptVersion_ = (loaded->fileAttributes() & display::ScriptPlayer::ScriptVersion3) ? 3 : 2;
        width_ = loaded->frameRect().xmax / 20;
        height_ = loaded->frameRect().ymax / 20;
        frameRate_ = loaded->frameRate();
    } else {
        // An image's size is its content's, which only a loader holds.
        vm::VMObject* content = loader_ ? loaderObject()->content() : nullptr;
        if (!content)
            return;
        isMovie_ = false;
        vm::Toplevel* top = toplevel();
        width_ = int32_t(core()->atomToNumber(top->getPublicProperty(content->toAtom(), core()->internStringLatin1("width"))));
        height_ = int32_t(core()->atomToNumber(top->getPublicProperty(content->toAtom(), core()->internStringLatin1("height"))));
    }
    gc::GC::writeBarrierRC(collector(), this, &contentType_, core()->internStringLatin1(type));
}

void LoaderInfoObject::checkReady()
{
    if (!ready_)
        toplevel()->throwError(vm::kClassError, kNotSufficientlyLoaded);
}

void LoaderInfoObject::checkMovie()
{
    checkReady();
    if (!isMovie_)
        toplevel()->throwError(vm::kClassError, kNotAMovie);
}

vm::String* LoaderInfoObject::text(const std::string& value)
{
    return core()->internStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()));
}

vm::String* LoaderInfoObject::get_loaderURL()
{
    // The loader's side: the movie the loader stands in, else the movie itself.
    if (auto* loader = static_cast<DisplayObject*>(loader_); loader && loader->node())
        if (display::ScriptPlayer* holder = playerCore()->api().movieOf(loader->node()))
            return text(holder->resolvedUrl());
    display::ScriptPlayer* loaded = movie();
    return loaded ? text(loaded->resolvedUrl()) : nullptr;
}

vm::String* LoaderInfoObject::get_url()
{
    display::ScriptPlayer* loaded = movie();
    if (!loaded)
        return nullptr;
    return text(get_isURLInaccessible() ? NetText::urlRoot(loaded->resolvedUrl()) : loaded->resolvedUrl());
}

// Only a redirect into another domain hides where content came from, and only from code that
// may not access that content.
bool LoaderInfoObject::get_isURLInaccessible()
{
    player::SecurityContext* caller = runningSecurityContext(playerCore());
    player::SecurityContext* loaderSide = nullptr;
    player::SecurityContext* contentSide = nullptr;
    if (!caller || !sideContexts(loaderSide, contentSide) || !contentSide)
        return true;
    if (caller == contentSide)
        return false;
    return redirectedElsewhere_ && !playerCore()->systemServices->canAccess(caller, contentSide);
}

void LoaderInfoObject::setRedirected(const std::string& requestUrl, const std::string& responseUrl)
{
    redirectedElsewhere_ = !responseUrl.empty() && NetText::urlRoot(requestUrl) != NetText::urlRoot(responseUrl);
}

uint32_t LoaderInfoObject::get_bytesLoaded()
{
    display::ScriptPlayer* loaded = movie();
    return loaded ? uint32_t(std::max(loaded->bytesReceived(), 0)) : 0;
}

uint32_t LoaderInfoObject::get_bytesTotal()
{
    display::ScriptPlayer* loaded = movie();
    return loaded ? uint32_t(std::max(loaded->bytesTotal(), 0)) : 0;
}

uint32_t LoaderInfoObject::get_swfVersion()
{
    checkMovie();
    return swfVersion_;
}

uint32_t LoaderInfoObject::get_quillScriptVersion()
{
    checkMovie();
    return scriptVersion_;
}

double LoaderInfoObject::get_frameRate()
{
    checkMovie();
    return frameRate_;
}

int32_t LoaderInfoObject::get_width()
{
    checkReady();
    return width_;
}

int32_t LoaderInfoObject::get_height()
{
    checkReady();
    return height_;
}

vm::VMObject* LoaderInfoObject::get_sharedEvents()
{
    if (!sharedEvents_) {
        player::PlayerToplevel* top = playerToplevel();
        vm::ClassClosure* type = top->getClassByName(top->movieDomainEnv(), core()->internStringLatin1("skellan.events.EventDispatcher"));
        vm::Atom argv[2] = {type->toAtom(), vm::kNullObjectAtom};
        gc::GC::writeBarrierRC(collector(), this, &sharedEvents_, static_cast<vm::VMObject*>(vm::atomPointer(type->construct(1, argv))));
    }
    return sharedEvents_;
}

// Without a loader both sides are the movie's own; a loader's sides are judged by its loads.
bool LoaderInfoObject::sideContexts(player::SecurityContext*& loaderSide, player::SecurityContext*& contentSide)
{
    player::PlayerSystemServices* services = playerCore()->systemServices;
    display::ScriptPlayer* content = movie();
    if (!services || !content)
        return false;
    contentSide = services->securityContextOf(content);
    auto* loader = static_cast<EventDispatcherObject*>(loader_);
    loaderSide = loader ? loader->getCreatorSecurityContext() : contentSide;
    return true;
}

bool LoaderInfoObject::get_sameDomain()
{
    checkReady();
    player::SecurityContext* loaderSide = nullptr;
    player::SecurityContext* contentSide = nullptr;
    if (!sideContexts(loaderSide, contentSide))
        return false;
    player::PlayerSystemServices* services = playerCore()->systemServices;
    return loaderSide == contentSide || services->securityDomainRecord(loaderSide) == services->securityDomainRecord(contentSide);
}

bool LoaderInfoObject::get_childAllowsParent()
{
    checkReady();
    player::SecurityContext* loaderSide = nullptr;
    player::SecurityContext* contentSide = nullptr;
    return sideContexts(loaderSide, contentSide)
        && (loaderSide == contentSide || playerCore()->systemServices->canAccess(loaderSide, contentSide));
}

bool LoaderInfoObject::get_parentAllowsChild()
{
    checkReady();
    player::SecurityContext* loaderSide = nullptr;
    player::SecurityContext* contentSide = nullptr;
    return sideContexts(loaderSide, contentSide)
        && (loaderSide == contentSide || playerCore()->systemServices->canAccess(contentSide, loaderSide));
}

vm::Atom LoaderInfoObject::bridgeForCaller(const Bridge& bridge)
{
    if (!bridge.object)
        return vm::kNullObjectAtom;
    player::PlayerQvmCore* core = playerCore();
    if (runningSecurityContext(core) == bridge.setter)
        return bridge.object->toAtom();
    display::ScriptPlayer* running = core->runningMovie();
    vm::Toplevel* requester = running ? core->getToplevel(running) : toplevel();
    return SandboxBridgeProxy::create(requester, bridge.object, bridge.object->toAtom())->toAtom();
}

void LoaderInfoObject::storeBridge(Bridge& bridge, vm::Atom door, bool sideExists, player::SecurityContext* side,
                                   const char* name)
{
    player::PlayerQvmCore* core = playerCore();
    player::PlayerSystemServices* services = core->systemServices;
    player::SecurityContext* caller = runningSecurityContext(core);
    const bool allowed = sideExists && (services ? services->canAccess(caller, side) : caller == side);
    if (!allowed)
        toplevel()->throwError(vm::kClassSecurityError, kBridgeRefused, text(services ? services->contextUrl(caller) : ""),
                               text(name));
    vm::VMObject* object = nullptr;
    if (!vm::atomIsNull(door) && door != vm::kUndefinedAtom) {
        if (vm::atomKind(door) != vm::kObjectTag)
            toplevel()->throwArgumentError(kInvalidParameter);
        object = static_cast<vm::VMObject*>(vm::atomPointer(door));
    }
    gc::GC::writeBarrierRC(collector(), this, &bridge.object, object);
    bridge.setter = caller;
}

void LoaderInfoObject::set_parentSandboxBridge(vm::Atom door)
{
    auto* loader = static_cast<EventDispatcherObject*>(loader_);
    storeBridge(parentBridge_, door, loader != nullptr, loader ? loader->getCreatorSecurityContext() : nullptr,
                "parentSandboxBridge");
}

void LoaderInfoObject::set_childSandboxBridge(vm::Atom door)
{
    player::PlayerSystemServices* services = playerCore()->systemServices;
    display::ScriptPlayer* content = movie();
    storeBridge(childBridge_, door, true, services && content ? services->securityContextOf(content) : nullptr,
                "childSandboxBridge");
}

void LoaderInfoObject::checkReadyForOldCallers()
{
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    if (caller && caller->swfVersion() <= kLastVersionCheckingReach)
        checkReady();
}

vm::VMObject* LoaderInfoObject::get_loader()
{
    checkReadyForOldCallers();
    player::PlayerQvmCore* core = playerCore();
    player::SecurityContext* caller = runningSecurityContext(core);
    auto* loader = static_cast<EventDispatcherObject*>(loader_);
    player::SecurityContext* loaderSide = loader ? loader->getCreatorSecurityContext() : nullptr;
    if (!caller || !loaderSide)
        return nullptr;
    player::PlayerSystemServices* services = core->systemServices;
    if (caller != loaderSide && !services->canAccess(caller, loaderSide))
        toplevel()->throwError(vm::kClassSecurityError, kReachRefused, core->internStringLatin1("LoaderInfo.loader"),
                               text(services->contextUrl(caller)), get_loaderURL());
    return loader_;
}

vm::VMObject* LoaderInfoObject::get_content()
{
    checkReadyForOldCallers();
    if (LoaderObject* loader = loaderObject()) {
        if (!loader->content())
            return nullptr;
        loader->checkReach("LoaderInfo.content");
        return loader->content();
    }
    display::ScriptPlayer* loaded = movie();
    return loaded ? DisplayObject::of(loaded->displayObject()) : nullptr;
}

// A loader's content is read under the loader's rule; a movie the player loaded itself only by
// code that may access it.
bool LoaderInfoObject::mayReadBytes(display::ScriptPlayer* loaded)
{
    player::PlayerQvmCore* core = playerCore();
    if (LoaderObject* loader = loaderObject())
        return loader->mayReach(runningSecurityContext(core));
    player::PlayerSystemServices* services = core->systemServices;
    player::SecurityContext* reader = runningSecurityContext(core);
    player::SecurityContext* owner = services ? services->securityContextOf(loaded) : nullptr;
    return services ? services->canAccess(reader, owner) : reader == owner;
}

vm::VMObject* LoaderInfoObject::get_bytes()
{
    display::ScriptPlayer* loaded = movie();
    if (!loaded)
        return nullptr;
    if (!mayReadBytes(loaded)) {
        vm::String* loaderUrl = get_loaderURL();
        vm::String* url = get_url();
        vm::String* arguments[3] = {loaderUrl ? loaderUrl : text(""), url ? url : text(""), text("")};
        dispatchSecurityErrorEvent(kBytesRefused, arguments, 3);
        return nullptr;
    }
    if (!bytes_) {
        vm::ClassClosure* arrays = toplevel()->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {arrays->toAtom()};
        gc::GC::writeBarrierRC(collector(), this, &bytes_, static_cast<vm::VMObject*>(vm::atomPointer(arrays->construct(0, argv))));
    }
    vm::ByteArray& copy = static_cast<vm::ByteArrayObject*>(bytes_)->bytes();
    const display::ReaderBuffer* data = loaded->movieBuffer();
    const int32_t length = data ? data->length() : 0;
    if (length > 0 && uint32_t(length) != copy.length()) {
        const uint32_t position = copy.position();
        copy.setLength(0);
        copy.setPosition(0);
        copy.write(data->data(), uint32_t(length));
        copy.setPosition(std::min(position, copy.length()));
    }
    return bytes_;
}

void LoaderInfoObject::setApplicationDomain(vm::VMObject* domain)
{
    gc::GC::writeBarrierRC(collector(), this, &applicationDomain_, domain);
}

vm::VMObject* LoaderInfoObject::get_applicationDomain()
{
    player::PlayerQvmCore* core = playerCore();
    player::PlayerSystemServices* services = core->systemServices;
    if (!applicationDomain_ && !loader_) {
        display::ScriptPlayer* loaded = movie();
        if (!loaded)
            return nullptr;
        player::PlayerToplevel* owner = core->getToplevel(loaded);
        vm::ClassClosure* domains = owner->getClassByName(owner->movieDomainEnv(), core->internStringLatin1("skellan.system.ApplicationDomain"));
        if (!domains)
            return nullptr;
        player::SecurityContext* context = services ? services->securityContextOf(loaded) : nullptr;
        ApplicationDomainObject* made = ApplicationDomainObject::create(domains->instanceVTable(), domains->prototype());
        made->bind(owner->movieDomainEnv(), owner, context, services ? services->securityDomainRecord(context) : nullptr);
        setApplicationDomain(made);
    }
    auto* domain = static_cast<ApplicationDomainObject*>(applicationDomain_);
    player::SecurityContext* caller = runningSecurityContext(core);
    if (!domain || !caller || !domain->securityContext())
        return nullptr;
    const bool allowed = services ? services->canAccess(caller, domain->securityContext()) : caller == domain->securityContext();
    if (!allowed)
        toplevel()->throwError(vm::kClassSecurityError, kDomainRefused, text(services ? services->contextUrl(caller) : ""),
                               text(services ? services->contextUrl(domain->securityContext()) : ""));
    return domain;
}

void LoaderInfoObject::setParameters(vm::VMObject* parameters)
{
    gc::GC::writeBarrierRC(collector(), this, &parameters_, parameters);
}

vm::Atom LoaderInfoObject::_getArgs()
{
    if (!parameters_) {
        vm::ClassClosure* objects = toplevel()->objectClass();
        vm::Atom argv[1] = {objects->toAtom()};
        gc::GC::writeBarrierRC(collector(), this, &parameters_, static_cast<vm::VMObject*>(vm::atomPointer(objects->construct(0, argv))));
    }
    return parameters_->toAtom();
}

void LoaderInfoObject::_setUncaughtErrorEvents(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &uncaughtErrorEvents_, value);
}

} // namespace api
