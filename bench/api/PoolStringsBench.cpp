// First use of every string of the player API block: ASCII constants read where they lie in the
// block's bytes, against decoding each into a copy (what a pool does once its strings were
// detached). A fresh pool of the block each run; what its strings added to the intern table is
// collected between runs, so every run finds the same strings interned already.

#include "bench/api/ScriptBenchSession.h"

#include "player/core/script/PlayerApiBlock.h"

#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/types/Domain.h"

#include "gc/GCWeakRef.h"

#include <benchmark/benchmark.h>

namespace {

enum Strings { kStatic, kCopied };

// Not inlined, so the pool is on no stack word its caller keeps.
__attribute__((noinline)) gc::GCWeakRef* freshPool(bench::Session& session, bool copies, vm::PoolObject*& pool)
{
    const player::PlayerApiBlock& block = *session.core->playerApiBlock();
    vm::BlockNatives natives(session.core.get(), block.versionedUris, block.descriptor, block.methodCount, block.classCount);
    natives.fillClasses(block.nativeClasses);
    natives.fillMethods(block.nativeMethods);
    pool = natives.parse(vm::Domain::create(session.core.get(), session.core->builtinDomain));
    if (copies)
        pool->detachStrings();
    return session.collector->weakRefFor(pool);
}

void BM_FirstUseOfThePlayerApiStrings(benchmark::State& state)
{
    bench::Session session;
    const bool copies = state.range(0) == kCopied;
    uint64_t copiedBytes = 0;
    uint32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vm::PoolObject* pool = nullptr;
        gc::GCWeakRef* watch = freshPool(session, copies, pool);
        count = pool->stringCount();
        const uint8_t* start = pool->blockStart();
        const uint8_t* end = pool->blockEnd();
        state.ResumeTiming();
        for (uint32_t i = 1; i < count; ++i)
            benchmark::DoNotOptimize(pool->stringAt(i));
        state.PauseTiming();
        copiedBytes = 0;
        for (uint32_t i = 1; i < count; ++i) {
            vm::String* string = pool->stringAt(i);
            const uint8_t* chars = string->is8Bit() ? string->chars8() : nullptr;
            if (!chars || chars < start || chars >= end)
                copiedBytes += uint64_t(string->length()) << (string->is8Bit() ? 0 : 1);
        }
        pool = nullptr;
        session.collector->collect(false, true);
        if (!watch->isCleared()) {
            state.SkipWithError("the pool of the last run is still alive");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["strings"] = count - 1;
    // Text of strings not read from the block: interned earlier by the player's own pool, or copied.
    state.counters["bytes_not_in_block"] = double(copiedBytes);
}
BENCHMARK(BM_FirstUseOfThePlayerApiStrings)->Arg(kStatic)->Arg(kCopied)->ArgName("copies")->Unit(benchmark::kMicrosecond);

} // namespace
