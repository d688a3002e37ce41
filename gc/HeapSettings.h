#pragma once

#include <cstdint>

namespace gc {

// The page heap's settings record. GCHeap::create copies it; later options change the live copy.
struct HeapSettings
{
    static constexpr int kLoadBands = 7;

    // Defaults, then the environment keys "OVGC_HEAP_LIMIT" and "OVGC_HEAP_SOFT_LIMIT".
    HeapSettings();

    // One heap option ("-memstats", "-memlimit", "-load", ...). The value follows the name,
    // after spaces and "=", or is nextArgument when the option is the bare name. Answers
    // whether the option is known; a known option with a bad value sets wrongValue and
    // changes nothing.
    bool parseOption(const char* option, bool& wrongValue, const char* nextArgument);

    uint32_t initialPages = 512;
    // Pages; compared as unsigned, so -1 means no limit.
    int64_t hardLimit = -1;
    // Pages; 0 means none.
    uint64_t softLimitPages = 0;
    // Non-zero: the out-of-memory abort ends the process with this code.
    int32_t abortExitCode = 0;
    bool reserveAndCommit;
    bool commitWholeRuns;
    // The process cookie for the length checks of the lists.
    uint32_t cookie = 0;
    bool verbose = false;
    bool decommitFree = true;
    bool memStats = false;
    bool eagerSweep = false;
    // Heap growth factor per heap-size band; loadCaps are the bands' exclusive upper bounds in MB.
    double loads[kLoadBands] = {2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125};
    double loadCaps[kLoadBands];
    double loadCeiling = 1.15;
    double workShare = 0.25;

private:
    bool parseLoads(const char* value);
};

} // namespace gc
