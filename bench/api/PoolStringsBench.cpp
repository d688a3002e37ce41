// First use of every string of the player API block: ASCII constants read where they lie in the
// block's bytes, against decoding each into a copy (what a pool does once its strings were
// detached). Each run takes a fresh player and a fresh pool of the block, so that only the
// strings the player's start-up made are interned already, in both variants alike.

#include "bench/api/ScriptBenchSession.h"

#include "player/core/script/PlayerApiBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/types/Domain.h"

#include "gc/GCRoot.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

enum Strings { kStatic, kCopied };

vm::PoolObject* freshPool(bench::Session& session, bool copies)
{
    const player::PlayerApiBlock& block = *session.core->playerApiBlock();
    vm::BlockNatives natives(session.core.get(), block.versionedUris, block.descriptor, block.methodCount, block.classCount);
    natives.fillClasses(block.nativeClasses);
    natives.fillMethods(block.nativeMethods);
    vm::PoolObject* pool = natives.parse(vm::Domain::create(session.core.get(), session.core->builtinDomain));
    if (copies)
        pool->detachStrings();
    return pool;
}

void BM_FirstUseOfThePlayerApiStrings(benchmark::State& state)
{
    const bool copies = state.range(0) == kCopied;
    uint64_t copiedBytes = 0;
    uint32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<bench::Session>();
        vm::PoolObject* pool = freshPool(*session, copies);
        auto held = std::make_unique<gc::GCRoot>(session->collector.get(), &pool, sizeof pool);
        count = pool->stringCount();
        state.ResumeTiming();
        for (uint32_t i = 1; i < count; ++i)
            benchmark::DoNotOptimize(pool->stringAt(i));
        state.PauseTiming();
        const uint8_t* start = pool->blockStart();
        const uint8_t* end = pool->blockEnd();
        copiedBytes = 0;
        for (uint32_t i = 1; i < count; ++i) {
            vm::String* string = pool->stringAt(i);
            const uint8_t* chars = string->is8Bit() ? string->chars8() : nullptr;
            if (!chars || chars < start || chars >= end)
                copiedBytes += uint64_t(string->length()) << (string->is8Bit() ? 0 : 1);
        }
        held.reset();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["strings"] = count - 1;
    // Text of strings not read from the block: interned already by the player's start-up, or copied.
    state.counters["bytes_not_in_block"] = double(copiedBytes);
}
BENCHMARK(BM_FirstUseOfThePlayerApiStrings)->Arg(kStatic)->Arg(kCopied)->ArgName("copies")->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace
