#include "net/rtmfp/RtmfpRangeSet.h"

namespace net {

namespace {

constexpr uint64_t kMax = UINT64_MAX;

uint64_t plusOne(uint64_t n) { return n == kMax ? kMax : n + 1; }
uint64_t minusOne(uint64_t n) { return n == 0 ? 0 : n - 1; }

} // namespace

void RtmfpRange::extend(uint64_t a, uint64_t b)
{
    if (b < a)
        return;
    if (a < start)
        start = a;
    if (b > end)
        end = b;
}

bool RtmfpRange::touches(uint64_t a, uint64_t b) const { return plusOne(b) >= start && end >= minusOne(a); }

bool RtmfpRangeSet::contains(uint64_t n) const
{
    for (int32_t h = ranges_.previous(0); h > 0; h = ranges_.previous(h)) {
        const RtmfpRange* range = rangeAt(h);
        if (n > range->end)
            return false;
        if (n >= range->start)
            return true;
    }
    return false;
}

bool RtmfpRangeSet::insertNew(uint64_t a, uint64_t b, int32_t after)
{
    auto* range = new RtmfpRange(a, b);
    bool inserted = ranges_.insert(range, after, true) >= 0;
    range->release();
    return inserted;
}

bool RtmfpRangeSet::addRange(uint64_t a, uint64_t b)
{
    if (b < a)
        return true;
    for (int32_t h = ranges_.previous(0); h > 0; h = ranges_.previous(h)) {
        RtmfpRange* range = rangeAt(h);
        if (range->touches(a, b)) {
            range->extend(a, b);
            // Swallow the earlier ranges that the widened one now reaches.
            for (int32_t p = ranges_.previous(h); p > 0; p = ranges_.previous(h)) {
                RtmfpRange* before = rangeAt(p);
                if (!range->touches(before->start, before->end))
                    break;
                range->extend(before->start, before->end);
                ranges_.remove(p);
            }
            return true;
        }
        if (range->end < minusOne(a))
            return insertNew(a, b, h);
    }
    return insertNew(a, b, 0);
}

bool RtmfpRangeSet::removeRange(uint64_t a, uint64_t b)
{
    if (b < a)
        return true;
    for (int32_t h = ranges_.next(0); h > 0;) {
        RtmfpRange* range = rangeAt(h);
        int32_t next = ranges_.next(h);
        if (range->start > b)
            break;
        if (range->end >= a) {
            if (range->start < a) {
                uint64_t oldEnd = range->end;
                range->end = a - 1;
                if (oldEnd > b)
                    return insertNew(b + 1, oldEnd, h);
            } else if (range->end > b) {
                range->start = b + 1;
                break;
            } else {
                ranges_.remove(h);
            }
        }
        h = next;
    }
    return true;
}

bool RtmfpRangeSet::unite(const RtmfpRangeSet* other)
{
    if (!other || other == this)
        return true;
    for (int32_t h = other->ranges_.next(0); h > 0; h = other->ranges_.next(h)) {
        if (!addRange(other->rangeAt(h)->start, other->rangeAt(h)->end))
            return false;
    }
    return true;
}

bool RtmfpRangeSet::subtract(const RtmfpRangeSet* other)
{
    if (!other)
        return true;
    if (other == this) {
        clear();
        return true;
    }
    for (int32_t h = other->ranges_.next(0); h > 0; h = other->ranges_.next(h)) {
        if (!removeRange(other->rangeAt(h)->start, other->rangeAt(h)->end))
            return false;
    }
    return true;
}

bool RtmfpRangeSet::addComplement(const RtmfpRangeSet* other)
{
    RtmfpRangeSet complement;
    if (!complement.addRange(0, kMax) || !complement.subtract(other))
        return false;
    return unite(&complement);
}

bool RtmfpRangeSet::intersect(const RtmfpRangeSet* other)
{
    if (other == this)
        return true;
    RtmfpRangeSet complement;
    if (!complement.addRange(0, kMax) || !complement.subtract(other))
        return false;
    return subtract(&complement);
}

uint64_t RtmfpRangeSet::valueCount() const
{
    uint64_t total = 0;
    for (int32_t h = ranges_.next(0); h > 0; h = ranges_.next(h)) {
        const RtmfpRange* range = rangeAt(h);
        uint64_t size = range->end - range->start;
        if (size == kMax || total > kMax - size - 1)
            return kMax;
        total += size + 1;
    }
    return total;
}

void RtmfpRangeSet::forEachRange(RangeFunction visit, void* userData) const
{
    for (int32_t h = ranges_.next(0); h > 0; h = ranges_.next(h)) {
        if (!visit(rangeAt(h)->start, rangeAt(h)->end, userData))
            return;
    }
}

void RtmfpRangeSet::forEachValue(ValueFunction visit, void* userData) const
{
    for (int32_t h = ranges_.next(0); h > 0; h = ranges_.next(h)) {
        const RtmfpRange* range = rangeAt(h);
        for (uint64_t n = range->start;; ++n) {
            if (!visit(n, userData))
                return;
            if (n == range->end)
                break;
        }
    }
}

namespace {

bool insertCounted(RtmfpList& list, uint64_t start, uint64_t end, int32_t count, int32_t handle, bool after)
{
    auto* range = new RtmfpCountedRange(start, end, count);
    bool inserted = list.insert(range, handle, after) >= 0;
    range->release();
    return inserted;
}

} // namespace

bool RtmfpCountedRangeSet::addCounts(uint64_t a, uint64_t b)
{
    if (b < a)
        return true;
    uint64_t cursor = a; // the lowest number of [a, b] not handled yet
    int32_t h = ranges_.next(0);
    while (h > 0) {
        auto* range = static_cast<RtmfpCountedRange*>(ranges_.itemAt(h));
        if (range->end < cursor) {
            h = ranges_.next(h);
            continue;
        }
        if (range->start > b)
            break;
        if (range->start > cursor) {
            // A gap before this range.
            if (!insertCounted(ranges_, cursor, range->start - 1, 1, h, false))
                return false;
            cursor = range->start;
        }
        if (range->start < cursor) {
            // Split off the part below the cursor with its old count.
            if (!insertCounted(ranges_, range->start, cursor - 1, range->count, h, false))
                return false;
            range->start = cursor;
        }
        if (range->end > b) {
            if (!insertCounted(ranges_, b + 1, range->end, range->count, h, true))
                return false;
            range->end = b;
        }
        range->count += 1;
        if (range->end == b)
            return true;
        cursor = range->end + 1;
        h = ranges_.next(h);
    }
    return insertCounted(ranges_, cursor, b, 1, h > 0 ? h : 0, false);
}

bool RtmfpCountedRangeSet::addCountsFrom(const RtmfpRangeSet* set)
{
    if (!set)
        return false;
    struct Call {
        RtmfpCountedRangeSet* self;
        bool ok;
    } call{this, true};
    set->forEachRange(
        [](uint64_t start, uint64_t end, void* data) {
            auto* c = static_cast<Call*>(data);
            return c->ok = c->self->addCounts(start, end);
        },
        &call);
    return call.ok;
}

bool RtmfpCountedRangeSet::countsOver(const RtmfpRangeSet* query, RtmfpList* output) const
{
    if (!query || !output)
        return false;
    struct Call {
        const RtmfpList* ranges;
        RtmfpList* output;
        bool ok;
    } call{&ranges_, output, true};
    query->forEachRange(
        [](uint64_t a, uint64_t b, void* data) {
            auto* c = static_cast<Call*>(data);
            uint64_t cursor = a;
            for (int32_t h = c->ranges->next(0); h > 0; h = c->ranges->next(h)) {
                auto* range = static_cast<const RtmfpCountedRange*>(c->ranges->itemAt(h));
                if (range->end < cursor)
                    continue;
                if (range->start > b)
                    break;
                if (range->start > cursor) {
                    if (!insertCounted(*c->output, cursor, range->start - 1, 0, 0, false))
                        return c->ok = false;
                    cursor = range->start;
                }
                uint64_t end = range->end < b ? range->end : b;
                if (!insertCounted(*c->output, cursor, end, range->count, 0, false))
                    return c->ok = false;
                if (end == b)
                    return true;
                cursor = end + 1;
            }
            if (!insertCounted(*c->output, cursor, b, 0, 0, false))
                return c->ok = false;
            return true;
        },
        &call);
    return call.ok;
}

} // namespace net
