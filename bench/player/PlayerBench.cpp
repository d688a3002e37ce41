// The player's message queue against a mutex and a deque, the cost of a timer pass, and the
// making of a player from the process globals.
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "player/core/ASyncManager.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASync.h"
#include "player/core/PlayerHostContext.h"
#include "player/core/TimerRecord.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kProducers = 4;
constexpr int kMessagesPerProducer = 10000;

using BenchPlayer = player::testing::HeadlessPlayer;

class Target final : public player::NetworkASync
{
public:
    using NetworkASync::NetworkASync;
    std::atomic<int64_t> delivered{0};
};

class Message final : public player::NetworkASyncMessageImpl
{
public:
    void deliver(player::NetworkASync* target) override { ++static_cast<Target*>(target)->delivered; }
};

void ensureHeap()
{
    gc::platformInitEntryLock();
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
}

void BM_MessageQueueFourProducers(benchmark::State& state)
{
    ensureHeap();
    player::ASyncManager manager;
    BenchPlayer player(manager, nullptr);
    auto* target = new Target(manager, &player);
    for (auto _ : state) {
        target->delivered = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([target] {
                for (int i = 0; i < kMessagesPerProducer; ++i)
                    target->postMessage(new Message);
            });
        while (target->delivered < kProducers * kMessagesPerProducer)
            player.processAsyncMessages(1000);
        for (auto& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kMessagesPerProducer);
}
BENCHMARK(BM_MessageQueueFourProducers)->UseRealTime();

void BM_MutexDequeFourProducers(benchmark::State& state)
{
    std::mutex mutex;
    std::deque<Message*> queue;
    Message probe;
    for (auto _ : state) {
        int64_t delivered = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&] {
                for (int i = 0; i < kMessagesPerProducer; ++i) {
                    auto* message = new Message;
                    std::lock_guard<std::mutex> hold(mutex);
                    queue.push_back(message);
                }
            });
        while (delivered < kProducers * kMessagesPerProducer) {
            Message* message = nullptr;
            {
                std::lock_guard<std::mutex> hold(mutex);
                if (!queue.empty()) {
                    message = queue.front();
                    queue.pop_front();
                }
            }
            if (message) {
                benchmark::DoNotOptimize(message);
                delete message;
                ++delivered;
            }
        }
        for (auto& producer : producers)
            producer.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kMessagesPerProducer);
}
BENCHMARK(BM_MutexDequeFourProducers)->UseRealTime();

class IdleTimer final : public player::TimerRecord
{
public:
    explicit IdleTimer(player::CorePlayer* player) : TimerRecord(true, player, nullptr, 1000000) {}
    void fire() override {}
};

// A full pass over timers that are not yet due: the per-frame cost of keeping them.
void BM_TimerPass(benchmark::State& state)
{
    player::ASyncManager manager;
    BenchPlayer player(manager, nullptr);
    player.framePeriodMs = 1000.0 / 60;
    for (int64_t i = 0; i < state.range(0); ++i) {
        double id;
        player.intervals.addTimer(new IdleTimer(&player), id);
    }
    for (auto _ : state)
        player.intervals.processAll();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimerPass)->Arg(0)->Arg(100)->Arg(1000);

player::CorePlayer* makeBenchPlayer(player::CTGlobals* globals, gc::GC* collector, player::CorePlayer* parent)
{
    return new BenchPlayer(globals, collector, parent);
}

// From started process services to a usable root player and back: collector, name table,
// fixed names, runtime-library cache folder.
void BM_HostStartToPlayer(benchmark::State& state)
{
    ensureHeap();
    player::CTGlobals globals;
    globals.playerFactory = &makeBenchPlayer;
    globals.init();
    for (auto _ : state) {
        player::CorePlayer* root = player::PlayerHostContext::createPlayer(&globals, nullptr, nullptr);
        benchmark::DoNotOptimize(root);
        delete root;
    }
}
BENCHMARK(BM_HostStartToPlayer);

} // namespace

BENCHMARK_MAIN();
