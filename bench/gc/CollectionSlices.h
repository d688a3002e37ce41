#pragma once

// The pauses of incremental collections that a mutator's allocations drive, timed in thread CPU
// time and reported by kind as p50/p90/max counters, with the longest slice the scheduler did
// not interrupt beside the max.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

namespace gc {
class GC;
}

namespace benchgc {

double threadCpuMillis();

// Calls mutate until one more collection has ended per iteration of the state, and times every
// call. A call that ran collector work is one slice: the ones that start marking (with whatever
// must be finished first: lazy sweeping and lazy destructors), increments, the one that ends
// marking (with the sweep), and between collections the slices of lazy destructors and lazy
// sweeping ("sweep"). A call that ran no slice but a reap of the zero-count table is a "reap";
// the rest are "between": work the allocator does outside the slices shows there.
void timeCollectionSlices(benchmark::State& state, gc::GC* collector, const std::function<void()>& mutate);

} // namespace benchgc
