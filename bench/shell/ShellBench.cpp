// The entry protocol's cost per call beside a bare virtual call, and the launch from the
// delegate's first turn to the first player step (goal: under 300 ms).
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "platform/host/core/Host.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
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

BENCHMARK_MAIN();
