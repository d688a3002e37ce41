#pragma once

// The script side of a player for the player API benchmarks: a heap, a collector this thread has
// entered, a player on a manual clock and its script core with the player API block, running as
// movie code.
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/system/PlayerScriptApi.h"
#include "api/script/PlayerApiFixture.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/ManualClock.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "tests/player/core/HeadlessPlayer.h"

#include "display/ScriptPlayer.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/VTable.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace bench {

// Natives that do the least: the timers never reach them.
class QuietApi final : public player::ScriptApiServices {
public:
    display::ScriptPlayer* movie = nullptr;
    player::PlayerQvmCore* core = nullptr;

    const void* securityDomainOf(display::ScriptPlayer*) override { return nullptr; }
    display::ScriptPlayer* movieOf(display::SObject*) override { return movie; }
    bool isRootMovie(display::ScriptPlayer*) override { return false; }
    bool isMovieRoot(display::SObject*) override { return false; }
    vm::VMObject* constructStage(player::PlayerToplevel*, display::ScriptPlayer*) override { return nullptr; }
    display::ScriptDisplayObject* constructDisplayObject(player::PlayerToplevel*, display::SObject*) override { return nullptr; }
    // As in the player: script objects let go of their nodes before the core deletes the trees.
    void forgetNode(display::SObject* node) override { api::PlayerScriptApi::forgetNodeOf(core, node); }
    void publishInstanceName(display::SObject*, display::SObject*) override {}
    // Frame scripts are the clips' own, as in the player.
    bool hasFrameScript(display::SObject* clip) override
    {
        api::MovieClipObject* movieClip = api::MovieClipObject::ofNode(clip);
        return movieClip && movieClip->hasCurrentFrameScript();
    }
    void runFrameScript(display::SObject* clip) override
    {
        if (api::MovieClipObject* movieClip = api::MovieClipObject::ofNode(clip))
            movieClip->runFrameScript();
    }
    void completeMovieRoot(display::SObject*) override {}
    bool bindClass(player::PlayerToplevel*, display::ScriptPlayer*, display::SCharacter*, const std::string&) override { return true; }
    display::SCharacter* resolveClassSymbol(display::ScriptPlayer*, const std::string&) override { return nullptr; }
    display::SCharacter* findScriptFont(const std::string&, bool) override { return nullptr; }
    void decodePlacementMetadata(player::PlayerToplevel*, display::PlacementRecord&, const uint8_t*, int32_t) override {}
    bool isCurrentFrameLabel(vm::VMObject*) override { return false; }
    void dispatchEvent(vm::VMObject*, vm::String*) override {}
    void dispatchDisplayEvent(display::SObject*, const char*, bool, int32_t, int32_t, const display::PointerEventDetail&) override {}
    void dispatchDisplayEventToSubtree(display::SObject*, const char*) override {}
    void dispatchThrottleEvent(vm::VMObject*, vm::String*, double) override {}
    void dispatchFullScreenEvent(vm::VMObject*, bool, bool) override {}
    bool dispatchStageOrientationEvent(vm::VMObject*, vm::String*, bool, vm::String*, vm::String*) override { return false; }
    void dispatchAllComplete(vm::VMObject*, vm::VMObject*) override {}
    bool isOnStage(vm::VMObject*) override { return false; }
    bool dispatchUncaughtError(player::PlayerToplevel*, vm::Atom) override { return false; }
    void showUncompiledScriptAlert() override {}
    void traceLine(const std::string&) override {}
};

// A script function that only counts its calls, so that the figures are the caller's own.
class QuietFunction final : public vm::FunctionObject {
public:
    static QuietFunction* like(vm::FunctionObject* model)
    {
        vm::VTable* vtable = model->vtable();
        void* memory = allocate(vtable->core()->collector(), sizeof(QuietFunction), vtable->traits());
        return ::new (memory) QuietFunction(vtable, model->callEnv());
    }
    vm::Atom call(int32_t, vm::Atom*) override
    {
        ++calls;
        return vm::kUndefinedAtom;
    }
    static inline int64_t calls = 0;

private:
    QuietFunction(vm::VTable* vtable, vm::MethodEnv* env) : vm::FunctionObject(vtable, env) {}
};

class Session {
public:
    // The core of a root player runs the script watchdog, on the session's manual clock.
    explicit Session(bool rootPlayer = true)
    {
        platform::host::Clock::setCurrent(&clock);
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector = std::make_unique<gc::GC>(gc::GCHeap::instance(), gc::CollectorSettings());
        gc::platformEntryLock().lock();
        entry = std::make_unique<gc::HeapEntryFrame>();
        gc::platformEntryLock().unlock();
        scope = std::make_unique<gc::GCEnterScope>(collector.get());
        player = std::make_unique<player::testing::HeadlessPlayer>(manager, collector.get());
        player->framePeriodMs = 1000.0 / 60;
        api.movie = &movie;
        core = std::make_unique<player::PlayerQvmCore>(*player, api, false, rootPlayer);
        api.core = core.get();
        core->setPlayerApiBlock(&api::playerApiFixtureBlock());
        toplevel = core->getToplevel(&movie);
        frame.enter(core.get(), static_cast<vm::CodeContext*>(toplevel->codeContext()));
    }

    ~Session()
    {
        frame.exit(core.get());
        core.reset();
        player.reset();
        scope.reset();
        entry.reset();
        collector.reset();
        platform::host::Clock::setCurrent(nullptr);
    }

    vm::Atom definition(const char* name)
    {
        return toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internConstantString(name));
    }

    platform::host::ManualClock clock;
    player::ASyncManager manager;
    QuietApi api;
    display::ScriptPlayer movie {nullptr};
    std::unique_ptr<gc::GC> collector;
    std::unique_ptr<gc::HeapEntryFrame> entry;
    std::unique_ptr<gc::GCEnterScope> scope;
    std::unique_ptr<player::testing::HeadlessPlayer> player;
    std::unique_ptr<player::PlayerQvmCore> core;
    player::PlayerToplevel* toplevel = nullptr;
    vm::MethodFrame frame;
};

} // namespace bench
