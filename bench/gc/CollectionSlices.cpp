#include "CollectionSlices.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace benchgc {

namespace {

struct Pauses
{
    std::vector<double> millis;
    // The longest of the slices during which the scheduler took the processor from the thread: on a
    // loaded machine those read longer in thread CPU time too (caches refilled, cycles shared).
    double longestUnswitched = 0;
    void add(double sliceMillis, bool switched)
    {
        millis.push_back(sliceMillis);
        if (!switched && sliceMillis > longestUnswitched)
            longestUnswitched = sliceMillis;
    }
    void report(benchmark::State& state, const std::string& kind)
    {
        if (millis.empty())
            return;
        std::sort(millis.begin(), millis.end());
        auto at = [&](double share) { return millis[std::min(millis.size() - 1, static_cast<size_t>(share * static_cast<double>(millis.size())))]; };
        state.counters[kind + "_p50_ms"] = at(0.5);
        state.counters[kind + "_p90_ms"] = at(0.9);
        state.counters[kind + "_max_ms"] = millis.back();
        state.counters[kind + "_max_unswitched_ms"] = longestUnswitched;
        state.counters[kind + "_n"] = static_cast<double>(millis.size());
    }
};

// Counts the collector's slices and reaps by the spans it opens for them.
struct WorkCounter final : gc::TelemetryHooks
{
    void beginSpan(const char* name) override
    {
        if (std::strcmp(name, ".gc.CollectionWork") == 0)
            ++slices;
        else if (std::strcmp(name, ".gc.Reap") == 0)
            ++reaps;
    }
    void endSpan(const char*) override {}
    uint64_t slices = 0;
    uint64_t reaps = 0;
};

long involuntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

} // namespace

double threadCpuMillis()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void timeCollectionSlices(benchmark::State& state, gc::GC* collector, const std::function<void()>& mutate)
{
    Pauses start, increment, final, sweep, reap, between;
    int switchedSlices = 0;
    WorkCounter work;
    gc::TelemetryHooks* telemetry = collector->telemetry();
    collector->setTelemetry(&work);
    const uint32_t collectionsBefore = collector->policy().collections();
    for (auto _ : state) {
        const uint32_t target = collector->policy().collections() + 1;
        while (collector->policy().collections() < target) {
            bool wasMarking = collector->marking();
            uint64_t slicesBefore = work.slices;
            uint64_t reapsBefore = work.reaps;
            long switchesBefore = involuntarySwitches();
            double begin = threadCpuMillis();
            mutate();
            double millis = threadCpuMillis() - begin;
            bool switched = involuntarySwitches() != switchesBefore;
            Pauses* kind;
            if (work.slices == slicesBefore)
                kind = work.reaps == reapsBefore ? &between : &reap;
            else if (!wasMarking && collector->marking())
                kind = &start;
            else if (wasMarking && !collector->marking())
                kind = &final;
            else
                kind = wasMarking ? &increment : &sweep;
            kind->add(millis, switched);
            switchedSlices += kind != &between && switched;
        }
    }
    collector->setTelemetry(telemetry);
    start.report(state, "start");
    increment.report(state, "increment");
    final.report(state, "final");
    sweep.report(state, "sweep");
    reap.report(state, "reap");
    between.report(state, "between");
    state.counters["switched_slices"] = switchedSlices;
    state.counters["collections"] = collector->policy().collections() - collectionsBefore;
    state.counters["heap_mb"] = static_cast<double>(collector->pagesHeld()) * 4096.0 / 1048576.0;
}

} // namespace benchgc
