#pragma once

#include "net/rtmfp/RtmfpList.h"

#include <cstdint>

namespace net {

// An inclusive range of unsigned 64-bit numbers.
class RtmfpRange : public RtmfpObject {
public:
    RtmfpRange(uint64_t start, uint64_t end) : start(start), end(end) {}
    void extend(uint64_t a, uint64_t b);
    bool touches(uint64_t a, uint64_t b) const;

    uint64_t start;
    uint64_t end;
};

// A set of numbers as ascending, disjoint, non-adjacent ranges: sequence numbers arrive at the
// top, so insertion walks from the last range.
class RtmfpRangeSet : public RtmfpObject {
public:
    using RangeFunction = bool (*)(uint64_t start, uint64_t end, void* userData);
    using ValueFunction = bool (*)(uint64_t value, void* userData);

    RtmfpRangeSet() : ranges_(rtmfpRetainItem, rtmfpReleaseItem) {}

    bool contains(uint64_t n) const;
    bool addRange(uint64_t a, uint64_t b);
    bool addValue(uint64_t n) { return addRange(n, n); }
    bool removeRange(uint64_t a, uint64_t b);
    bool removeValue(uint64_t n) { return removeRange(n, n); }
    bool unite(const RtmfpRangeSet* other);
    bool subtract(const RtmfpRangeSet* other);
    bool addComplement(const RtmfpRangeSet* other);
    bool intersect(const RtmfpRangeSet* other);
    void clear() { ranges_.clear(); }

    bool isEmpty() const { return ranges_.count() == 0; }
    int32_t rangeCount() const { return ranges_.count(); }
    const RtmfpRange* firstRange() const { return static_cast<const RtmfpRange*>(ranges_.first()); }
    const RtmfpRange* lastRange() const { return static_cast<const RtmfpRange*>(ranges_.last()); }
    uint64_t lowest() const { return isEmpty() ? 0 : firstRange()->start; }
    uint64_t highest() const { return isEmpty() ? 0 : lastRange()->end; }
    uint64_t valueCount() const;

    void forEachRange(RangeFunction visit, void* userData) const;
    void forEachValue(ValueFunction visit, void* userData) const;

private:
    RtmfpRange* rangeAt(int32_t handle) const { return static_cast<RtmfpRange*>(ranges_.itemAt(handle)); }
    bool insertNew(uint64_t a, uint64_t b, int32_t after);

    RtmfpList ranges_;
};

// A range whose every number was added `count` times.
class RtmfpCountedRange : public RtmfpObject {
public:
    RtmfpCountedRange(uint64_t start, uint64_t end, int32_t count) : start(start), end(end), count(count) {}
    uint64_t start;
    uint64_t end;
    int32_t count;
};

// How many times each number was added, as ascending disjoint counted ranges.
class RtmfpCountedRangeSet : public RtmfpObject {
public:
    RtmfpCountedRangeSet() : ranges_(rtmfpRetainItem, rtmfpReleaseItem) {}

    bool addCounts(uint64_t a, uint64_t b);
    bool addCountsFrom(const RtmfpRangeSet* set);
    // Appends to `output` counted ranges that tile every range of the query exactly.
    bool countsOver(const RtmfpRangeSet* query, RtmfpList* output) const;
    static int32_t countOf(const RtmfpCountedRange* range) { return range->count; }
    void clear() { ranges_.clear(); }
    const RtmfpList& ranges() const { return ranges_; }

private:
    RtmfpList ranges_;
};

} // namespace net
