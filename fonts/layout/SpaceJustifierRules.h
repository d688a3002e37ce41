#pragma once

#include "fonts/layout/JustifierRules.h"

namespace fonts {

// Space-separated scripts: word spaces stretch and shrink, French spaces before punctuation stay
// fixed, and letters may be spaced apart where the locale or the block asks for it.
class SpaceJustifierRules final : public JustifierRules
{
public:
    static SpaceJustifierRules* create(EngineAllocator* allocator, EngineError* error, const char* locale);
    // index 0 the fixed full space, 1 the word space, 2 the fixed half space.
    void setSpacing(uint32_t index, int32_t minimum, int32_t optimum, int32_t maximum);
    void enableLetterSpacing() { letter = SpacingRecord{2, 0, 0, 2048, 2, 2}; }

    void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const override;
    bool isTrailingSpace(uint32_t justificationClass) const override;
    const SpacingRecord* classSpacing(uint32_t justificationClass) const override;
    const SpacingRecord* pairSpacing(uint32_t own, uint32_t neighbour, uint32_t side) const override;
    bool measuresWithoutSpacing() const override { return letter.maximum == 0; }
    bool wantsSpacingPass(const WidthAccumulator& acc) const override;
    const SpacingRecord* baseRecord() const override { return &wordSpace; }
    bool allowsTracking(uint32_t own, uint32_t neighbour, uint32_t side) const override;
    void chooseBreak(const WidthAccumulator& fitting, uint32_t fittingEnd, const WidthAccumulator& overflowing,
                     uint32_t overflowingEnd, int32_t width, const ElementArray* array, bool* useFitting,
                     bool* allowHyphenation) const override;

private:
    explicit SpaceJustifierRules(EngineAllocator* allocator) : JustifierRules(allocator) {}
    friend class JustifierRules;

    bool french = false;
    SpacingRecord fullSpace{1, 2048, 2048, 2048, 1, 1};
    SpacingRecord wordSpace{0, 1024, 2048, 3072, 0, 0};
    SpacingRecord halfSpace{1, 1024, 1024, 1024, 1, 1};
    SpacingRecord letter{2, 0, 0, 0, 2, 2};
    bool fixedSpacesTrail = true;
};

} // namespace fonts
