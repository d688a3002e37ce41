// The player's script core: the first toplevel against the first-frame budget, the enter-frame
// broadcast against a plain loop of callbacks, and one frame's construction run.
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "tests/player/core/HeadlessPlayer.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kListeners = 1000;
constexpr int kQueuedObjects = 1000;
// What a first frame may take in all, the script world included.
constexpr double kFirstFrameBudgetMs = 300;

// The headless player supplies the platform operations the core leaves open.
using ScriptBenchPlayer = player::testing::HeadlessPlayer;

// Natives that do the least: every dispatch is counted, every object is a token.
class CountingApi final : public player::ScriptApiServices {
public:
    int64_t dispatched = 0;
    display::ScriptPlayer* movie = nullptr;

    const void* securityDomainOf(display::ScriptPlayer*) override { return nullptr; }
    display::ScriptPlayer* movieOf(display::SObject*) override { return movie; }
    bool isRootMovie(display::ScriptPlayer*) override { return false; }
    bool isMovieRoot(display::SObject*) override { return false; }
    vm::VMObject* constructStage(player::PlayerToplevel*, display::ScriptPlayer*) override { return nullptr; }
    display::ScriptDisplayObject* constructDisplayObject(player::PlayerToplevel*, display::SObject* node) override
    {
        return reinterpret_cast<display::ScriptDisplayObject*>(node);
    }
    void forgetNode(display::SObject*) override {}
    void publishInstanceName(display::SObject*, display::SObject*) override {}
    bool hasFrameScript(display::SObject*) override { return false; }
    void runFrameScript(display::SObject*) override {}
    void completeMovieRoot(display::SObject*) override {}
    bool bindClass(player::PlayerToplevel*, display::ScriptPlayer*, display::SCharacter*, const std::string&) override
    {
        return true;
    }
    display::SCharacter* resolveClassSymbol(display::ScriptPlayer*, const std::string&) override { return nullptr; }
    display::SCharacter* findScriptFont(const std::string&, bool) override { return nullptr; }
    void decodePlacementMetadata(player::PlayerToplevel*, display::PlacementRecord&, const uint8_t*, int32_t) override {}
    bool isCurrentFrameLabel(vm::VMObject*) override { return false; }
    void dispatchEvent(vm::VMObject*, vm::String*) override { ++dispatched; }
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

// A heap, a collector this thread has entered and a player.
class Session {
public:
    Session()
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector = std::make_unique<gc::GC>(gc::GCHeap::instance(), gc::CollectorSettings());
        gc::platformEntryLock().lock();
        entry = std::make_unique<gc::HeapEntryFrame>();
        gc::platformEntryLock().unlock();
        scope = std::make_unique<gc::GCEnterScope>(collector.get());
        player = std::make_unique<ScriptBenchPlayer>(manager, collector.get());
        api.movie = &movie;
    }

    player::PlayerQvmCore* newCore() { return new player::PlayerQvmCore(*player, api, false, false); }

    player::ASyncManager manager;
    CountingApi api;
    display::ScriptPlayer movie {nullptr};
    std::unique_ptr<gc::GC> collector;
    std::unique_ptr<gc::HeapEntryFrame> entry;
    std::unique_ptr<gc::GCEnterScope> scope;
    std::unique_ptr<ScriptBenchPlayer> player;
};

vm::VMObject* plainObject(player::PlayerToplevel* toplevel)
{
    vm::Atom argv[1] = {toplevel->objectClass()->toAtom()};
    return reinterpret_cast<vm::VMObject*>(toplevel->objectClass()->construct(0, argv) & ~vm::Atom(7));
}

void BM_FirstToplevel(benchmark::State& state)
{
    Session session;
    for (auto _ : state) {
        player::PlayerQvmCore* core = session.newCore();
        benchmark::DoNotOptimize(core->getToplevel(&session.movie));
        state.PauseTiming();
        delete core;
        state.ResumeTiming();
    }
    state.counters["budget_ms"] = kFirstFrameBudgetMs;
}
BENCHMARK(BM_FirstToplevel)->Unit(benchmark::kMillisecond);

void BM_EnterFrameToListeners(benchmark::State& state)
{
    Session session;
    player::PlayerQvmCore* core = session.newCore();
    player::PlayerToplevel* toplevel = core->getToplevel(&session.movie);
    auto* list = reinterpret_cast<display::DisplayList*>(uintptr_t(0x1000));
    std::vector<vm::VMObject*> listeners;
    for (int i = 0; i < kListeners; ++i) {
        listeners.push_back(plainObject(toplevel));
        core->addFrameListener(list, player::PlayerQvmCore::kEnterFrame, listeners.back());
    }
    for (auto _ : state)
        core->dispatchFrameEvent(list, player::PlayerQvmCore::kEnterFrame);
    benchmark::DoNotOptimize(session.api.dispatched);
    state.SetItemsProcessed(state.iterations() * kListeners);
    delete core;
}
BENCHMARK(BM_EnterFrameToListeners);

void BM_StdFunctionLoop(benchmark::State& state)
{
    int64_t calls = 0;
    std::vector<std::function<void()>> callbacks(kListeners, [&calls] { ++calls; });
    for (auto _ : state) {
        for (const std::function<void()>& callback : callbacks)
            callback();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_StdFunctionLoop);

void BM_ExecuteQueued(benchmark::State& state)
{
    Session session;
    player::PlayerQvmCore* core = session.newCore();
    core->getToplevel(&session.movie);
    display::SCharacter character(nullptr, 1, 0);
    display::SObject root;
    std::vector<std::unique_ptr<display::SObject>> nodes;
    display::SObject** link = &root.firstChild;
    for (int i = 0; i < kQueuedObjects; ++i) {
        nodes.push_back(std::make_unique<display::SObject>());
        display::SObject* node = nodes.back().get();
        node->character = &character;
        node->parent = &root;
        *link = node;
        link = &node->nextSibling;
    }
    const std::vector<display::DisplayList*> noLists;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& node : nodes) {
            node->setScriptObject(nullptr);
            core->enqueueConstruct(node.get());
        }
        state.ResumeTiming();
        core->executeQueued(noLists);
    }
    state.SetItemsProcessed(state.iterations() * kQueuedObjects);
    root.firstChild = nullptr;
    for (const auto& node : nodes) {
        node->parent = nullptr;
        node->nextSibling = nullptr;
    }
    delete core;
}
BENCHMARK(BM_ExecuteQueued);

} // namespace
