#include "api/natives/system/PlayerScriptApi.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/PlatformShaderSupport.h"
#include "api/natives/display/ShaderJobManager.h"
#include "api/natives/events/DisplayEventRouter.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/natives/movie_clip/FrameLabelObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/stage/StageObject.h"
#include "api/natives/system/NativeApplicationObject.h"

#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GCRoot.h"
#include "net/ConnectionEngine.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/ConsoleSink.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <cstring>

namespace api {

namespace {

// Runs work as code of the toplevel's movies, so that what it makes knows its creator.
class MovieCode {
public:
    MovieCode(player::PlayerQvmCore* core, player::PlayerToplevel* toplevel) : core_(core)
    {
        frame_.enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));
    }
    ~MovieCode() { frame_.exit(core_); }
    MovieCode(const MovieCode&) = delete;
    MovieCode& operator=(const MovieCode&) = delete;

private:
    player::PlayerQvmCore* core_;
    vm::MethodFrame frame_;
};

// Console text cut into lines for the services' trace sink.
class ConsoleLines final : public vm::ConsoleSink {
public:
    explicit ConsoleLines(PlayerScriptApi* api) : api_(api) {}

    void writeText(const char* text) override { writeText(text, std::strlen(text)); }
    void writeText(const char* text, size_t length) override
    {
        for (size_t i = 0; i < length; ++i) {
            if (text[i] != '\n') {
                pending_ += text[i];
                continue;
            }
            api_->traceLine(pending_);
            pending_.clear();
        }
    }

private:
    PlayerScriptApi* api_;
    std::string pending_;
};

} // namespace

PlayerScriptApi::PlayerScriptApi(player::CorePlayer& player)
    : player_(player)
    , movieLoaderInfos_(player.collector())
    , movieLoaderInfosRoot_(std::make_unique<gc::GCRoot>(player.collector(), &movieLoaderInfos_, sizeof movieLoaderInfos_))
    , shaderSupport_(std::make_unique<PlatformShaderSupport>())
{
}

PlayerScriptApi::~PlayerScriptApi()
{
    if (shaderJobs_)
        player_.movieContent().removeFrameService(shaderJobs_.get());
}

ShaderJobManager* PlayerScriptApi::shaderJobs()
{
    if (!shaderJobs_) {
        shaderJobs_ = std::make_unique<ShaderJobManager>(player_.collector());
        player_.movieContent().addFrameService(shaderJobs_.get());
    }
    return shaderJobs_.get();
}

void PlayerScriptApi::setShaderSupport(std::unique_ptr<PlatformShaderSupport> support)
{
    shaderSupport_ = std::move(support);
}

void PlayerScriptApi::attach(player::PlayerQvmCore* core)
{
    core_ = core;
    core->setConsoleSink(new (core->collector()) ConsoleLines(this));
}

// --- movies ---

const void* PlayerScriptApi::securityDomainOf(display::ScriptPlayer* movie)
{
    if (core_ && core_->systemServices)
        if (player::SecurityContext* context = core_->systemServices->securityContextOf(movie))
            return context;
    // Without security contexts each movie is a domain of its own.
    return movie;
}

display::ScriptPlayer* PlayerScriptApi::movieOf(display::SObject* node)
{
    for (display::SObject* at = node; at; at = at->parent) {
        if (at->timeline && at->timeline->movie())
            return at->timeline->movie();
    }
    return nullptr;
}

bool PlayerScriptApi::isRootMovie(display::ScriptPlayer* movie)
{
    return movie && movie == player_.movieContent().rootMovie();
}

bool PlayerScriptApi::isMovieRoot(display::SObject* node)
{
    display::ScriptPlayer* movie = movieOf(node);
    return movie && movie->displayObject() == node;
}

// --- script objects of the stage and of placed nodes ---

vm::VMObject* PlayerScriptApi::constructBound(player::PlayerToplevel* toplevel, vm::ClassClosure* type,
                                              display::SObject* node)
{
    const player::PlayerClassIds& ids = core_->playerApiBlock()->classIds;
    MovieCode code(core_, toplevel);
    vm::VMObject* object = type->instanceVTable()->createInstance(type);
    if (!toplevel->atomIsType(object->toAtom(), toplevel->playerClassTraits(ids.displayObject)))
        toplevel->throwTypeError(2022, type->instanceTraits()->name());
    // The player made the node first: the object was placed by a timeline and keeps its name.
    auto* bound = static_cast<DisplayObject*>(object);
    bound->bindNode(node);
    bound->setFlags(bound->flags() | DisplayObject::kTimelinePlaced);
    // Only a clean-up on the way out: the search for a handler goes on past it.
    vm::TryFrame region(core_);
    region.catchAction = vm::TryFrame::kPassOn;
    try {
        vm::Atom argv[1] = {object->toAtom()};
        if (vm::MethodEnv* init = type->instanceVTable()->init())
            init->invoke(0, argv);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        // A constructor that throws leaves its node without a script object.
        region.beginCatch();
        bound->unbindNode();
        core_->throwException(core_->currentException);
    }
    return object;
}

vm::VMObject* PlayerScriptApi::constructStage(player::PlayerToplevel* toplevel, display::ScriptPlayer*)
{
    if (!core_ || !core_->playerApiBlock())
        return nullptr;
    vm::ClassClosure* type = toplevel->playerClass(core_->playerApiBlock()->classIds.stage);
    display::SObject* node = player_.movieContent().mainList().root();
    if (!type || !node)
        return nullptr;
    auto* stage = static_cast<StageObject*>(constructBound(toplevel, type, node));
    return stage;
}

vm::ClassClosure* PlayerScriptApi::classOfNode(player::PlayerToplevel* toplevel, display::SObject* node)
{
    if (vm::ClassClosure* linked = toplevel->findClassForSymbol(node->character))
        return linked;
    const player::PlayerClassIds& ids = core_->playerApiBlock()->classIds;
    int32_t id = -1;
    switch (node->character->kind) {
    case display::SCharacter::Shape:
        id = ids.shape;
        break;
    case display::SCharacter::Button:
        id = ids.simpleButton;
        break;
    case display::SCharacter::StaticText:
        id = ids.staticText;
        break;
    case display::SCharacter::Sprite:
    case display::SCharacter::RuntimePlaceholder:
    case display::SCharacter::RootPlaceholder:
        id = ids.movieClip;
        break;
    case display::SCharacter::MorphShape:
        id = ids.morphShape;
        break;
    case display::SCharacter::EditText:
        id = ids.textField;
        break;
    case display::SCharacter::Video:
        id = ids.video;
        break;
    case display::SCharacter::BitmapShape:
        id = ids.bitmap;
        break;
    default:
        break;
    }
    return id < 0 ? nullptr : toplevel->playerClass(id);
}

display::ScriptDisplayObject* PlayerScriptApi::constructDisplayObject(player::PlayerToplevel* toplevel, display::SObject* node)
{
    if (!core_ || !core_->playerApiBlock() || !node->character)
        return nullptr;
    vm::ClassClosure* type = classOfNode(toplevel, node);
    if (!type)
        return nullptr;
    return static_cast<DisplayObject*>(constructBound(toplevel, type, node))->asScriptObject();
}

void PlayerScriptApi::forgetNode(display::SObject* node)
{
    if (!node)
        movieLoaderInfos_.clear();
    forgetNodeOf(core_, node);
}

void PlayerScriptApi::forgetNodeOf(player::PlayerQvmCore* core, display::SObject* node)
{
    if (node) {
        if (DisplayObject* object = DisplayObject::of(node))
            object->unbindNode();
        if (core)
            core->displayObjects().forgetDestroyed(node);
        return;
    }
    if (core)
        core->displayObjects().releaseAll([](display::SObject* bound) { DisplayObject::of(bound)->unbindNode(); });
}

void PlayerScriptApi::publishInstanceName(display::SObject* parent, display::SObject* child)
{
    DisplayObject* parentObject = DisplayObject::of(parent);
    DisplayObject* childObject = DisplayObject::of(child);
    if (!parentObject || !childObject)
        return;
    vm::String* name = core_->internString(NetText::stringOf(core_, child->name));
    parentObject->toplevel()->setPublicProperty(parentObject->toAtom(), name, childObject->toAtom());
}

void PlayerScriptApi::withdrawInstanceName(display::SObject* parent, display::SObject* child)
{
    DisplayObject* parentObject = DisplayObject::of(parent);
    DisplayObject* childObject = DisplayObject::of(child);
    if (!parentObject || !childObject)
        return;
    vm::String* name = core_->internString(NetText::stringOf(core_, child->name));
    vm::Toplevel* toplevel = parentObject->toplevel();
    vm::TryFrame region(core_);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        // Script may have stored something else under the name since: that stays.
        if (toplevel->getPublicProperty(parentObject->toAtom(), name) == childObject->toAtom())
            toplevel->setPublicProperty(parentObject->toAtom(), name, vm::kNullObjectAtom);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        // A sealed parent without the name refused it at placement, which reported that already.
        region.beginCatch();
    }
}

// --- frame scripts and movie roots ---

bool PlayerScriptApi::hasFrameScript(display::SObject* clip)
{
    MovieClipObject* movieClip = MovieClipObject::ofNode(clip);
    return movieClip && movieClip->hasCurrentFrameScript();
}

void PlayerScriptApi::runFrameScript(display::SObject* clip)
{
    if (MovieClipObject* movieClip = MovieClipObject::ofNode(clip))
        movieClip->runFrameScript();
}

void PlayerScriptApi::completeMovieRoot(display::SObject* root)
{
    display::ScriptPlayer* movie = movieOf(root);
    if (movie && movie->loaderInfo()) {
        // A Loader's content: it takes the root, then announces it.
        auto* loading = static_cast<LoaderInfoObject*>(movie->loaderInfo());
        loading->setContent(root);
        loading->completeInit();
        return;
    }
    auto* info = movie ? static_cast<LoaderInfoObject*>(loaderInfoOf(movie)) : nullptr;
    if (!info || info->ready())
        return;
    info->init();
    // The player's own movies are complete once every frame is in.
    if (movie->loadCompleted() || movie->lastLoadedFrame() == display::ScriptPlayer::allFramesLoaded)
        info->dispatchSimpleEvent(core_->internStringLatin1("complete"), false, false);
}

vm::VMObject* PlayerScriptApi::loaderInfoOf(display::ScriptPlayer* movie)
{
    if (!core_ || !core_->playerApiBlock() || core_->playerApiBlock()->classIds.loaderInfo < 0)
        return nullptr;
    if (display::LoaderInfo* loading = movie->loaderInfo())
        return static_cast<LoaderInfoObject*>(loading);
    for (uint32_t i = 0; i < movieLoaderInfos_.length();) {
        auto* info = static_cast<LoaderInfoObject*>(movieLoaderInfos_.get(i));
        if (display::ScriptPlayer* held = info->movie()) {
            if (held == movie)
                return info;
            ++i;
            continue;
        }
        movieLoaderInfos_.set(i, movieLoaderInfos_.get(movieLoaderInfos_.length() - 1));
        movieLoaderInfos_.removeLast();
    }
    player::PlayerToplevel* toplevel = core_->getToplevel(movie);
    if (!toplevel)
        return nullptr;
    LoaderInfoObject* info = LoaderInfoObject::create(toplevel, movie, nullptr);
    if (info)
        movieLoaderInfos_.add(info);
    return info;
}

// --- symbol classes ---

bool PlayerScriptApi::bindClass(player::PlayerToplevel* toplevel, display::ScriptPlayer* movie, display::SCharacter* character,
                                const std::string& className)
{
    vm::String* name = core_->internString(NetText::stringOf(core_, className));
    vm::ClassClosure* type = toplevel->getClassByName(toplevel->movieDomainEnv(), name);
    if (!character) {
        // The main timeline's class: a Sprite or below it.
        vm::Traits* sprite = toplevel->playerClassTraits(core_->playerApiBlock()->classIds.sprite);
        if (!sprite || !type->instanceTraits()->isSubtypeOf(sprite)) {
            player_.fatalError = true;
            toplevel->throwTypeError(2023, name);
        }
        character = movie->findCharacter(display::SCharacter::rootPlaceholderId);
        if (!character)
            character = movie->defineCharacter(display::SCharacter::rootPlaceholderId, display::SCharacter::RootPlaceholder);
    }
    toplevel->linkSymbolClass(movie, character, type);
    return true;
}

display::SCharacter* PlayerScriptApi::resolveClassSymbol(display::ScriptPlayer* movie, const std::string& className)
{
    if (!core_)
        return nullptr;
    player::PlayerToplevel* toplevel = core_->getToplevel(movie);
    display::SCharacter* symbol = nullptr;
    player::PlayerQvmCore::ScriptEntry entry(core_);
    vm::TryFrame region(core_);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::String* name = core_->internString(NetText::stringOf(core_, className));
        vm::ClassClosure* type = toplevel->getClassByName(toplevel->movieDomainEnv(), name);
        symbol = toplevel->findSymbolForClass(type->instanceTraits(), -1);
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        core_->reportUncaughtError(core_->currentException, toplevel);
    }
    return symbol;
}

bool PlayerScriptApi::isCurrentFrameLabel(vm::VMObject* label)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(label->toplevel());
    vm::Traits* frameLabel = toplevel->playerClassTraits(core_->playerApiBlock()->classIds.frameLabel);
    return frameLabel && toplevel->atomIsType(label->toAtom(), frameLabel) && static_cast<FrameLabelObject*>(label)->isCurrent();
}

// --- events ---

void PlayerScriptApi::dispatchEvent(vm::VMObject* target, vm::String* type)
{
    static_cast<EventDispatcherObject*>(target)->dispatchBroadcastEvent(type);
}

void PlayerScriptApi::dispatchDisplayEvent(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                                           const display::PointerEventDetail& detail)
{
    DisplayEventRouter::dispatch(target, type, bubbles, stageX, stageY, detail);
}

void PlayerScriptApi::dispatchDisplayEventToSubtree(display::SObject* root, const char* type)
{
    DisplayEventRouter::dispatchToSubtree(root, type);
}

bool PlayerScriptApi::dispatchFocusEvent(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                                         int32_t keyCode)
{
    return DisplayEventRouter::dispatchFocus(target, type, related, cancelable, keyCode);
}

bool PlayerScriptApi::dispatchKeyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode,
                                            int32_t keyCode, int32_t keyLocation)
{
    return DisplayEventRouter::dispatchKey(target, type, cancelable, charCode, keyCode, keyLocation);
}

bool PlayerScriptApi::dispatchEditEvent(display::SObject* target, const char* type)
{
    return DisplayEventRouter::dispatchEdit(target, type);
}

bool PlayerScriptApi::dispatchTextInputEvent(display::SObject* target, const std::u16string& text)
{
    return DisplayEventRouter::dispatchTextInput(target, text);
}

bool PlayerScriptApi::dispatchSoftKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                                bool userTriggered, const display::SRECT& area)
{
    return DisplayEventRouter::dispatchSoftKeyboard(target, type, cancelable, related, userTriggered, area.xmin, area.ymin,
                                                    area.xmax - area.xmin, area.ymax - area.ymin);
}

void PlayerScriptApi::dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text)
{
    DisplayEventRouter::dispatchTextFieldEvent(field, type, text);
}

void PlayerScriptApi::dispatchThrottleEvent(vm::VMObject* target, vm::String* state, double frameRate)
{
    static_cast<EventDispatcherObject*>(target)->dispatchThrottleEvent(state, frameRate);
}

void PlayerScriptApi::dispatchFullScreenEvent(vm::VMObject* stage, bool fullScreen, bool interactive)
{
    static_cast<EventDispatcherObject*>(stage)->dispatchFullScreenEvent(fullScreen, interactive);
}

bool PlayerScriptApi::dispatchStageOrientationEvent(vm::VMObject* stage, vm::String* type, bool cancelable, vm::String* before,
                                                    vm::String* after)
{
    return static_cast<EventDispatcherObject*>(stage)->dispatchStageOrientationEvent(type, cancelable, before, after);
}

void PlayerScriptApi::dispatchAllComplete(vm::VMObject* listener, vm::VMObject* target)
{
    static_cast<EventDispatcherObject*>(listener)->dispatchAllComplete(target);
}

bool PlayerScriptApi::isOnStage(vm::VMObject* dispatcher)
{
    return static_cast<EventDispatcherObject*>(dispatcher)->isOnStage();
}

display::ScriptPlayer* PlayerScriptApi::movieOfDispatcher(vm::VMObject* dispatcher)
{
    DisplayObject* shown = static_cast<EventDispatcherObject*>(dispatcher)->asDisplayObject();
    return shown && shown->node() ? movieOf(shown->node()) : nullptr;
}

bool PlayerScriptApi::dispatchUncaughtError(player::PlayerToplevel* toplevel, vm::Atom error)
{
    // The content whose code is running, else the toplevel's own movie.
    display::ScriptPlayer* movie = core_->runningMovie();
    if (!movie && toplevel->codeContext())
        movie = toplevel->codeContext()->movie();
    auto* info = movie ? static_cast<LoaderInfoObject*>(loaderInfoOf(movie)) : nullptr;
    auto* target = info ? static_cast<EventDispatcherObject*>(info->uncaughtErrorEvents()) : nullptr;
    if (!target)
        return false;
    vm::String* type = core_->internStringLatin1("uncaughtError");
    TargetChain chain;
    if (!target->hasListenersAlongChain(type, false, chain))
        return false;
    auto* targetToplevel = static_cast<player::PlayerToplevel*>(target->toplevel());
    vm::ClassClosure* eventClass = targetToplevel->getClassByName(targetToplevel->movieDomainEnv(),
                                                                  core_->internStringLatin1("skellan.events.UncaughtErrorEvent"));
    vm::Atom argv[5] = {eventClass->toAtom(), type->toAtom(), vm::kTrueAtom, vm::kTrueAtom, error};
    auto* event = static_cast<EventObject*>(vm::atomPointer(eventClass->construct(4, argv)));
    return target->dispatchEventObject(event, chain);
}

void PlayerScriptApi::showUncompiledScriptAlert()
{
    traceLine("A movie's script is plain byte code: it is not run.");
}

void PlayerScriptApi::traceLine(const std::string& line)
{
    player_.trace(line);
    if (traceSink_)
        traceSink_(line);
}

void PlayerScriptApi::networkChanged()
{
    if (auto* application = static_cast<NativeApplicationObject*>(core_ ? core_->applicationObject() : nullptr))
        application->runRegisteredHandler();
    if (net::ConnectionEngine* connections = core_ && core_->systemServices ? core_->systemServices->connectionEngine() : nullptr)
        connections->networkChanged();
}

void PlayerScriptApi::playerPaused(bool paused)
{
    if (net::ConnectionEngine* connections = core_ && core_->systemServices ? core_->systemServices->connectionEngine() : nullptr)
        connections->playerPaused(paused);
}

void PlayerScriptApi::sendVideoAvailability(vm::VMObject* stage)
{
    static_cast<StageObject*>(stage)->sendVideoAvailability();
}

void PlayerScriptApi::dispatchVideoRenderState(display::SObject* video, const char* status, const std::string* codecInfo)
{
    DisplayEventRouter::dispatchVideoRenderState(video, status, codecInfo);
}

} // namespace api
