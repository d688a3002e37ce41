#include "fonts/layout/WidthAccumulator.h"

#include "fonts/core/EngineAllocator.h"

#include <climits>

namespace fonts {

namespace {

void freeList(EngineAllocator* allocator, GlueSegment* segment)
{
    while (segment) {
        GlueSegment* next = segment->next;
        allocator->free(allocator, segment);
        segment = next;
    }
}

// Copies source over target's nodes, allocating or freeing the difference.
GlueSegment* copyList(EngineAllocator* allocator, EngineError* error, GlueSegment* target, const GlueSegment* source)
{
    GlueSegment* head = target;
    GlueSegment** link = &head;
    for (; source; source = source->next) {
        if (!*link) {
            *link = static_cast<GlueSegment*>(allocator->allocate(allocator, sizeof(GlueSegment)));
            if (!*link) {
                setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 60);
                return head;
            }
            (*link)->next = nullptr;
        }
        (*link)->width = source->width;
        (*link)->amount = source->amount;
        link = &(*link)->next;
    }
    freeList(allocator, *link);
    *link = nullptr;
    return head;
}

GlueSegment* newSegment(EngineAllocator* allocator, EngineError* error, int32_t width, int32_t amount, GlueSegment* next)
{
    auto* segment = static_cast<GlueSegment*>(allocator->allocate(allocator, sizeof(GlueSegment)));
    if (!segment) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 61);
        return nullptr;
    }
    *segment = GlueSegment{width, amount, next};
    return segment;
}

} // namespace

WidthAccumulator* WidthAccumulator::create(EngineAllocator* allocator, EngineError* error)
{
    auto* acc = allocateRecord<WidthAccumulator>(allocator);
    if (!acc) {
        setEngineError(error, ErrorKind::outOfMemory, EngineModule::layout, 62);
        return nullptr;
    }
    acc->allocator = allocator;
    acc->error = error;
    acc->lowestUnlimitedLevel = INT32_MAX;
    return acc;
}

void WidthAccumulator::destroy(WidthAccumulator* acc)
{
    if (!acc)
        return;
    freeList(acc->allocator, acc->stretch);
    freeList(acc->allocator, acc->shrink);
    acc->allocator->free(acc->allocator, acc);
}

WidthAccumulator* WidthAccumulator::clone(const WidthAccumulator* source)
{
    return assign(nullptr, source);
}

WidthAccumulator* WidthAccumulator::assign(WidthAccumulator* target, const WidthAccumulator* source)
{
    if (!target) {
        target = create(source->allocator, source->error);
        if (!target)
            return nullptr;
    }
    target->naturalWidth = source->naturalWidth;
    target->lowestUnlimitedLevel = source->lowestUnlimitedLevel;
    target->unlimitedTotal = source->unlimitedTotal;
    target->stretch = copyList(target->allocator, target->error, target->stretch, source->stretch);
    target->shrink = copyList(target->allocator, target->error, target->shrink, source->shrink);
    return target;
}

void WidthAccumulator::reset()
{
    freeList(allocator, stretch);
    freeList(allocator, shrink);
    stretch = shrink = nullptr;
    lowestUnlimitedLevel = INT32_MAX;
    unlimitedTotal = 0;
}

void WidthAccumulator::addToList(GlueSegment** list, int32_t start, int32_t end, int32_t amount)
{
    const int32_t span = end - start;
    int32_t position = 0;
    int32_t remaining = amount;
    GlueSegment** link = list;
    while (*link && position < end) {
        GlueSegment* segment = *link;
        const int32_t segmentEnd = position + segment->width;
        // Split a segment that straddles an end of the interval.
        const int32_t cut = position < start && start < segmentEnd ? start : position < end && end < segmentEnd ? end : 0;
        if (cut) {
            const int32_t firstWidth = cut - position;
            const int32_t firstAmount = FixedMulDiv(segment->amount, firstWidth, segment->width);
            GlueSegment* rest = newSegment(allocator, error, segmentEnd - cut, segment->amount - firstAmount, segment->next);
            if (!rest)
                return;
            segment->width = firstWidth;
            segment->amount = firstAmount;
            segment->next = rest;
            continue;
        }
        if (position >= start) {
            const int32_t share = segmentEnd >= end ? remaining : FixedMulDiv(amount, segment->width, span);
            segment->amount += share;
            remaining -= share;
        }
        position = segmentEnd;
        link = &segment->next;
    }
    if (position >= end)
        return;
    if (position < start) {
        GlueSegment* gap = newSegment(allocator, error, start - position, 0, nullptr);
        if (!gap)
            return;
        *link = gap;
        link = &gap->next;
        position = start;
    }
    *link = newSegment(allocator, error, end - position, remaining, nullptr);
}

void WidthAccumulator::add(const SpacingRecord* record, int32_t amount)
{
    if (!record)
        return;
    naturalWidth += Fixed11Mul(amount, record->optimum);
    const int32_t u = record->unlimitedLevel;
    if (u != -1) {
        if (u < lowestUnlimitedLevel) {
            lowestUnlimitedLevel = u;
            unlimitedTotal = 0;
        }
        if (u == lowestUnlimitedLevel)
            unlimitedTotal += amount;
    }
    if (record->maximum != record->optimum) {
        const int32_t s = record->stretchPriority * 2048;
        addToList(&stretch, s, s + 2048, Fixed11Mul(amount, record->maximum - record->optimum));
    }
    if (record->minimum != record->optimum) {
        const int32_t s = record->shrinkPriority * 2048;
        addToList(&shrink, s, s + 2048, Fixed11Mul(amount, record->optimum - record->minimum));
    }
}

int32_t WidthAccumulator::solve(int32_t target, JustificationSolution* solution, bool skipOddPriorities) const
{
    JustificationSolution s{0, INT32_MAX, 0, 0, unlimitedTotal};
    const int32_t excess = naturalWidth - target;
    int32_t result = target;
    if (excess != 0) {
        const bool shrinking = excess > 0;
        int32_t rest = shrinking ? excess : -excess;
        int32_t level = 0;
        int32_t position = 0;
        bool reached = false;
        for (const GlueSegment* g = shrinking ? shrink : stretch; g && !reached; g = g->next) {
            const bool skipped = skipOddPriorities && (((position + 1024) >> 11) & 1);
            if (!skipped && g->amount > 0 && g->amount >= rest) {
                const int32_t into = FixedMulDiv(g->width, rest, g->amount);
                level += shrinking ? -into : into;
                reached = true;
            } else {
                if (!skipped)
                    rest -= g->amount;
                level += shrinking ? -g->width : g->width;
            }
            position += g->width;
        }
        s.level = level;
        if (!reached) {
            if (shrinking) {
                result = target + rest;
            } else if (lowestUnlimitedLevel == INT32_MAX || unlimitedTotal == 0) {
                result = target - rest;
            } else {
                s.unlimitedLevel = lowestUnlimitedLevel;
                s.unlimitedRatio += Fixed11Div(rest, unlimitedTotal);
                s.extra += rest;
            }
        }
    }
    if (solution)
        *solution = s;
    return result;
}

bool WidthAccumulator::fits(int32_t target) const
{
    return target >= solve(target, nullptr, queryEngineFeature(allocator, 0) == 1);
}

void WidthAccumulator::measureFit(int32_t target, int32_t* classOut, int32_t* amountOut) const
{
    JustificationSolution s;
    const int32_t reached = solve(target, &s, queryEngineFeature(allocator, 0) == 1);
    if (reached == target) {
        if (s.unlimitedLevel == INT32_MAX) {
            *classOut = 0;
            *amountOut = s.level < 0 ? -s.level : s.level;
        } else {
            *classOut = s.unlimitedLevel + 1;
            *amountOut = s.unlimitedRatio;
        }
    } else {
        *classOut = INT32_MAX;
        *amountOut = reached < target ? target - reached : INT32_MAX;
    }
}

int32_t SpacingRecord::spacingFor(const JustificationSolution& solution, const SpacingRecord* record, int32_t amount,
                                  bool frozen)
{
    if (!record)
        return 0;
    if (frozen)
        return Fixed11Mul(amount, record->optimum);
    const int32_t level = solution.level;
    int32_t factor;
    if (level >= 0) {
        const int32_t s = record->stretchPriority * 2048;
        factor = level <= s                 ? record->optimum
            : level < s + 2048              ? record->optimum + Fixed11Mul(level - s, record->maximum - record->optimum)
                                            : record->maximum;
    } else {
        const int32_t s = -record->shrinkPriority * 2048;
        factor = level >= s                 ? record->optimum
            : level > s - 2048              ? record->optimum - Fixed11Mul(s - level, record->optimum - record->minimum)
                                            : record->minimum;
    }
    int32_t spacing = Fixed11Mul(amount, factor);
    if (record->unlimitedLevel != -1 && record->unlimitedLevel == solution.unlimitedLevel && solution.basis)
        spacing += FixedMulDiv(amount, solution.extra, solution.basis);
    return spacing;
}

} // namespace fonts
