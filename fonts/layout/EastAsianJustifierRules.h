#pragma once

#include "fonts/layout/JustifierRules.h"

namespace fonts {

// Chinese, Japanese and Korean: character classes, a spacing table between class pairs and a
// break choice that respects line-start and line-end prohibitions.
class EastAsianJustifierRules final : public JustifierRules
{
public:
    enum Style : uint8_t { pushInKinsoku = 0, pushOutOnly = 1, prioritizeLeastAdjustment = 2 };

    static EastAsianJustifierRules* create(EngineAllocator* allocator, EngineError* error, const char* locale);
    void setJustificationStyle(uint8_t value) { style = value; }
    void setDeferIdeographicSpace(bool value) { deferIdeographicSpace = value; }
    static uint32_t characterClass(uint32_t code, bool sideways);

    int32_t punctuationClass(uint32_t code, bool sideways) const override;
    void assignClasses(ElementArray* array, uint32_t first, uint32_t end) const override;
    bool isTrailingSpace(uint32_t justificationClass) const override;
    const SpacingRecord* classSpacing(uint32_t) const override { return nullptr; }
    const SpacingRecord* pairSpacing(uint32_t own, uint32_t neighbour, uint32_t side) const override;
    bool measuresWithoutSpacing() const override { return false; }
    bool wantsSpacingPass(const WidthAccumulator&) const override { return true; }
    const SpacingRecord* baseRecord() const override;
    bool allowsTracking(uint32_t own, uint32_t neighbour, uint32_t side) const override;
    void chooseBreak(const WidthAccumulator& fitting, uint32_t fittingEnd, const WidthAccumulator& overflowing,
                     uint32_t overflowingEnd, int32_t width, const ElementArray* array, bool* useFitting,
                     bool* allowHyphenation) const override;

private:
    explicit EastAsianJustifierRules(EngineAllocator* allocator) : JustifierRules(allocator) {}
    friend class JustifierRules;

    uint8_t style = pushInKinsoku;
    uint32_t ruleSet = 0;
    bool deferIdeographicSpace = true;
};

} // namespace fonts
