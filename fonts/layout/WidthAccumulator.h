#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

struct EngineAllocator;
struct JustificationSolution;

// How an amount of width may shrink and stretch: priorities, factors of the amount (2048 = 1),
// and the level at which it takes part in unlimited stretching (-1: never).
struct SpacingRecord
{
    int32_t shrinkPriority, minimum, optimum, maximum, stretchPriority, unlimitedLevel;

    // The spacing the solved line gives an amount; amounts before the line's last tab are frozen.
    static int32_t spacingFor(const JustificationSolution& solution, const SpacingRecord* record, int32_t amount,
                              bool frozen);
};

struct GlueSegment
{
    int32_t width; // of the priority interval; priority P covers [P x 2048, P x 2048 + 2048)
    int32_t amount;
    GlueSegment* next;
};

struct JustificationSolution
{
    int32_t level; // >= 0 stretching, < 0 shrinking, in priority units
    int32_t unlimitedLevel;
    int32_t unlimitedRatio;
    int32_t extra;
    int32_t basis;
};

// The natural width of a candidate line and the glue that lets it stretch or shrink.
struct WidthAccumulator
{
    EngineAllocator* allocator;
    EngineError* error;
    int32_t naturalWidth;
    GlueSegment* stretch;
    GlueSegment* shrink;
    int32_t lowestUnlimitedLevel; // INT32_MAX when none
    int32_t unlimitedTotal;

    static WidthAccumulator* create(EngineAllocator* allocator, EngineError* error);
    static void destroy(WidthAccumulator* acc);
    static WidthAccumulator* clone(const WidthAccumulator* source);
    // target becomes a copy of source; a null target is cloned. Returns the target.
    static WidthAccumulator* assign(WidthAccumulator* target, const WidthAccumulator* source);
    // Drops all glue; the natural width stays.
    void reset();

    void add(const SpacingRecord* record, int32_t amount);
    void addNatural(int32_t width) { naturalWidth += width; }
    int32_t natural() const { return naturalWidth; }
    int32_t unlimitedLevel() const { return lowestUnlimitedLevel; }

    // The width reached for the target.
    int32_t solve(int32_t target, JustificationSolution* solution, bool skipOddPriorities) const;
    bool fits(int32_t target) const;
    // Class 0 when the target is reached (amount: the level, or the ratio with the unlimited level
    // used + 1 as class); otherwise INT32_MAX with the shortfall or INT32_MAX.
    void measureFit(int32_t target, int32_t* classOut, int32_t* amountOut) const;

private:
    void addToList(GlueSegment** list, int32_t start, int32_t end, int32_t amount);
};

} // namespace fonts
