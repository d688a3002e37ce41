#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/layout/WidthAccumulator.h"

#include <cstdint>

namespace fonts {

struct ElementArray;
struct EngineAllocator;

// What line breaking asks of a kind of justification: classes, spacing glue and the choice
// between a line that fits and one that must shrink.
class JustifierRules
{
public:
    enum LineJustification : int32_t { unjustified = 0, allButLast = 1, allIncludingLast = 2, allButMandatoryBreak = 3 };

    static void destroy(JustifierRules* rules);
    void setLineJustification(int32_t mode) { lineJustificationMode = mode; }
    int32_t lineJustification() const { return lineJustificationMode; }

    // -1 when the rules leave the class to the character data.
    virtual int32_t lineBreakClass(uint32_t code) const;
    // East Asian punctuation class 0-3, or -1 when the rules have none.
    virtual int32_t punctuationClass(uint32_t code, bool sideways) const;
    virtual void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const = 0;
    virtual bool isTrailingSpace(uint32_t justificationClass) const = 0;
    virtual const SpacingRecord* classSpacing(uint32_t justificationClass) const = 0;
    // side 0: the class is the left member of the pair, 1 the right.
    virtual const SpacingRecord* pairSpacing(uint32_t own, uint32_t neighbour, uint32_t side) const = 0;
    virtual bool measuresWithoutSpacing() const = 0;
    virtual bool wantsSpacingPass(const WidthAccumulator& acc) const = 0;
    virtual const SpacingRecord* baseRecord() const = 0;
    virtual bool allowsTracking(uint32_t own, uint32_t neighbour, uint32_t side) const = 0;
    virtual void chooseBreak(const WidthAccumulator& fitting, uint32_t fittingEnd, const WidthAccumulator& overflowing,
                             uint32_t overflowingEnd, int32_t width, const ElementArray* array, bool* useFitting,
                             bool* allowHyphenation) const = 0;

protected:
    explicit JustifierRules(EngineAllocator* allocator) : allocator(allocator) {}
    virtual ~JustifierRules() = default;
    static void chooseLeastAdjustment(const WidthAccumulator& fitting, const WidthAccumulator& overflowing,
                                      int32_t width, bool* useFitting, bool* allowHyphenation);

    EngineAllocator* allocator;
    int32_t lineJustificationMode = allButLast;
};

} // namespace fonts
