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
