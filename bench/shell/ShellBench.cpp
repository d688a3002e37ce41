// The entry protocol's cost per call beside a bare virtual call, the launch from the
// delegate's first turn to the first player step (goal: under 300 ms), and a two-finger pinch of
// 10,000 moves through the window, the stage view and its gesture state beside the bare input
// call each move ends in.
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

// Counts what reaches the player's side of the stage view.
class CountingInput final : public StageInputTarget
{
public:
    void mouseEvent(int32_t, int32_t x, int32_t) override { count += x & 1; }
    void doubleClick(int32_t, int32_t) override {}
    void touchEvent(const TouchEventData& data) override { count += data.stage; }
    void gestureEvent(const GestureEventData& data) override { count += data.phase; }
    int64_t count = 0;
};

constexpr int kPinchMoves = 10000;

void BM_BareStageInputCall(benchmark::State& state)
{
    StageInputTarget* target = new CountingInput();
    benchmark::DoNotOptimize(target);
    TouchEventData data;
    data.stage = 1;
    for (auto _ : state) {
        for (int i = 0; i < kPinchMoves; ++i)
            target->touchEvent(data);
    }
    benchmark::DoNotOptimize(static_cast<CountingInput*>(target)->count);
    delete target;
    state.SetItemsProcessed(state.iterations() * kPinchMoves);
}
BENCHMARK(BM_BareStageInputCall);

void BM_PinchMovesThroughTheStageView(benchmark::State& state)
{
    host::Host host(host::HostConfig::forTests());
    {
        ui::Window window({0, 0, 768, 1024});
        CTStageView view({0, 0, 768, 1024}, nullptr);
        view.stopAnimation();
        window.addSubview(&view);
        CountingInput counting;
        view.setInputTarget(&counting);
        ui::TouchInput touches(window, nullptr);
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
        benchmark::DoNotOptimize(counting.count);
        state.SetItemsProcessed(state.iterations() * kPinchMoves);
    }
    ns::RunLoop::current().removeAllSources();
}
BENCHMARK(BM_PinchMovesThroughTheStageView);

BENCHMARK_MAIN();
