#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace diag {

// Which metrics the tool wants: a tree of dot-separated name components, each with a flag; a name
// takes the flag of the deepest node matching a prefix of its components. Everything is enabled
// until the first change.
class TelemetryMetricFilter
{
public:
    TelemetryMetricFilter();
    ~TelemetryMetricFilter();
    TelemetryMetricFilter(const TelemetryMetricFilter&) = delete;
    TelemetryMetricFilter& operator=(const TelemetryMetricFilter&) = delete;

    // True when the setting changed anything.
    bool set(const char* pattern, bool enabled);
    bool query(const char* name) const;
    // Keyed by the name's address: only for names that live as long as the program.
    bool queryCached(const char* name);
    int32_t changeCount() const { return changeCount_; }
    uint64_t memorySize() const;

    struct Node;

private:
    struct CacheEntry {
        bool enabled;
        int32_t generation;
    };

    Node* root_;
    std::unordered_map<const char*, CacheEntry> cache_;
    int32_t changeCount_ = 0;
    mutable uint64_t treeSize_ = 0;
    mutable int32_t treeSizeGeneration_ = -1;
};

} // namespace diag
