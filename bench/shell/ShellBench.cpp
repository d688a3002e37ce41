// The entry protocol's cost per call beside a bare virtual call, the launch from the
// delegate's first turn to the first player step (goal: under 300 ms), and a two-finger pinch of
// 10,000 moves through the window, the stage view, its gesture state and the player's View beside
// a bare View call.
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "platform/host/core/Host.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/TouchInput.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "platform/ios/shell/View.h"
#include "player/core/ASyncManager.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform;

struct Callee
{
    virtual ~Callee() = default;
    virtual void work(int& counter) { ++counter; }
};

void BM_BareVirtualCall(benchmark::State& state)
{
    Callee* callee = new Callee();
    benchmark::DoNotOptimize(callee);
    int counter = 0;
    for (auto _ : state) {
        callee->work(counter);
        benchmark::DoNotOptimize(counter);
    }
    delete callee;
}
BENCHMARK(BM_BareVirtualCall);

void BM_EntryProtocolCall(benchmark::State& state)
{
    host::Host host(host::HostConfig::forTests());
    gc::platformInitEntryLock();
    gc::GCHeap::create(CTAppController::launchHeapSettings());
    {
        player::ASyncManager async;
        CTPlayer player(async, nullptr);
        int counter = 0;
        std::function<void()> work = [&counter] { ++counter; };
        for (auto _ : state) {
            CTPlayer::runEntry(&player, work);
            benchmark::DoNotOptimize(counter);
        }
    }
    gc::GCHeap::destroy();
}
BENCHMARK(BM_EntryProtocolCall);

void BM_LaunchToFirstPlayerStep(benchmark::State& state)
{
    for (auto _ : state) {
        host::Host host(host::HostConfig::forTests());
        CTAppDescriptor::resetActiveDescriptor();
        ui::Application& application = ui::Application::shared();
        application.reset();
        RecordingRuntimeServices services;
        {
            CTAppController controller({"ravelmoor"}, services);
            application.setDelegate(&controller);
            application.launch();
            ns::RunLoop::main().runMode(ns::RunLoop::kDefaultMode, 0);
            controller.player()->timerGlue().doPlay();
            application.setDelegate(nullptr);
            TarnyxRuntime::destroyInstance();
        }
        gc::GCHeap::destroy();
    }
}
BENCHMARK(BM_LaunchToFirstPlayerStep)->Unit(benchmark::kMillisecond);

} // namespace

constexpr int kPinchMoves = 10000;

// A started player whose stage view and View take the pinch, the frames pumped by the bench.
class PinchStage
{
public:
    PinchStage() : window_({0, 0, 768, 1024}), view_({0, 0, 768, 1024}, nullptr)
    {
        view_.stopAnimation();
        window_.addSubview(&view_);
        player_.movieStarted = true;
        view_.setPlayer(&player_);
    }
    ~PinchStage() { view_.setPlayer(nullptr); }
    PinchStage(const PinchStage&) = delete;
    PinchStage& operator=(const PinchStage&) = delete;

    ui::Window& window() { return window_; }
    coreplayer::View& view() { return *player_.view(); }

private:
    player::ASyncManager async_;
    CTPlayer player_ {async_, nullptr};
    ui::Window window_;
    CTStageView view_;
};

void BM_BareViewGestureCall(benchmark::State& state)
{
    host::Host host(host::HostConfig::forTests());
    gc::platformInitEntryLock();
    gc::GCHeap::create(CTAppController::launchHeapSettings());
    {
        PinchStage stage;
        GestureEventData data;
        data.type = "gestureZoom";
        data.phase = GestureEventData::kUpdate;
        int64_t taken = 0;
        for (auto _ : state) {
            for (int i = 0; i < kPinchMoves; ++i)
                taken += stage.view().onGesture(data);
        }
        benchmark::DoNotOptimize(taken);
        state.SetItemsProcessed(state.iterations() * kPinchMoves);
    }
    ns::RunLoop::current().removeAllSources();
    gc::GCHeap::destroy();
}
BENCHMARK(BM_BareViewGestureCall);

void BM_PinchMovesThroughTheStageViewAndView(benchmark::State& state)
{
    host::Host host(host::HostConfig::forTests());
    gc::platformInitEntryLock();
    gc::GCHeap::create(CTAppController::launchHeapSettings());
    {
        PinchStage stage;
        ui::TouchInput touches(stage.window(), nullptr);
        std::vector<host::InputEvent> pinch;
        auto finger = [&pinch](host::InputEvent::Kind kind, int32_t touch, double x, double y) {
            host::InputEvent event;
            event.kind = kind;
            event.touch = touch;
            event.x = x;
            event.y = y;
            pinch.push_back(event);
        };
        finger(host::InputEvent::Kind::down, 1, 300, 500);
        finger(host::InputEvent::Kind::down, 2, 468, 500);
        for (int i = 0; i < kPinchMoves; ++i) {
            const double spread = 84 + 60 * double(i % 200) / 200;
            finger(host::InputEvent::Kind::move, 1 + i % 2, i % 2 ? 384 + spread : 384 - spread, 500);
        }
        finger(host::InputEvent::Kind::up, 1, 300, 500);
        finger(host::InputEvent::Kind::up, 2, 468, 500);
        for (auto _ : state) {
            for (const host::InputEvent& event : pinch)
                touches.deliver(event);
        }
        state.SetItemsProcessed(state.iterations() * kPinchMoves);
    }
    ns::RunLoop::current().removeAllSources();
    gc::GCHeap::destroy();
}
BENCHMARK(BM_PinchMovesThroughTheStageViewAndView);

BENCHMARK_MAIN();
