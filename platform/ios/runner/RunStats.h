#pragma once

#include "gc/DiagnosticsHooks.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gc {
class GC;
}

namespace platform {

// What `ravelmoor run --stats` reports at the end of a run: the time each step took to make its
// frame (wall time, since a drawn frame's rasterizer may use other threads), the collector's
// pauses by kind (thread CPU time, so that a loaded machine does not lengthen them), the
// page heap's peak (committed pages, every collector's and manual allocations) and the process's
// peak resident memory.
class RunStats final : public gc::TelemetryHooks
{
public:
    // The collector's kinds of pause: a slice that starts marking (with the lazy sweep it must
    // finish first), a marking increment, the slice that ends marking (with the sweep's pause), a
    // slice of lazy sweeping or finalization between collections, a reap of the zero-count table
    // outside any slice, and a whole collection asked for outside the slices.
    enum Kind { kStart, kIncrement, kFinal, kSweep, kReap, kFull, kKindCount };
    static const char* kindName(Kind kind);

    // Times the collector's pauses until destroyed; spans still go to the telemetry installed before.
    explicit RunStats(gc::GC& collector);
    ~RunStats() override;
    RunStats(const RunStats&) = delete;
    RunStats& operator=(const RunStats&) = delete;

    void beginSpan(const char* name) override;
    void endSpan(const char* name) override;

    void addFrame(double millis) { frames_.push_back(millis); }

    // Nearest-rank percentile of the sorted values; 0 for none.
    static double percentile(const std::vector<double>& sorted, double share);

    // The report as lines of text, or as one JSON object on one line.
    void write(std::FILE* out, bool asJson) const;

private:
    struct Summary
    {
        size_t count = 0;
        double p50 = 0, p99 = 0, max = 0;
    };
    static Summary summarize(std::vector<double> values);
    static std::string jsonFields(const Summary& summary);

    gc::GC& collector_;
    gc::TelemetryHooks* previous_;
    int depth_ = 0;
    Kind openKind_ = kIncrement;
    bool markingAtStart_ = false;
    double startCpuMillis_ = 0;
    std::vector<double> frames_;
    std::vector<double> pauses_[kKindCount];
};

} // namespace platform
