#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

class DecimalTokenMatcher;
class JustifierRules;
class SoftHyphenBreaker;
class TabStopSource;
struct ElementArray;

struct LineResult
{
    uint32_t visibleEnd; // where the trailing white space starts
    uint32_t lineEnd;
    Fixed11 naturalWidth;
    Fixed11 justifiedWidth;
    uint32_t pendingTab;
    uint32_t breakClass;
};

// Cuts lines from a shaped element array and spreads the justification over them.
class LineBreaker
{
public:
    // After analysis and before shaping: punctuation and justification classes, break opportunities.
    static void computeBreakOpportunities(ElementArray* array, uint32_t first, uint32_t end, const JustifierRules* rules);
    // Returns the new paragraph end (hyphenation changes it). width INT32_MAX is unlimited.
    static uint32_t breakLine(ElementArray* array, uint32_t start, uint32_t paragraphEnd, Fixed11 width,
                              bool fitSomething, bool noHyphenation, JustifierRules* rules, TabStopSource* tabs,
                              DecimalTokenMatcher* decimalMatcher, SoftHyphenBreaker* softHyphens, LineResult* result);
    static uint32_t lineBreakClassOf(void* context, int32_t index);

private:
    static void computeBreakOpportunities(ElementArray* array, uint32_t first, uint32_t end,
                                          const JustifierRules* rules, uint32_t outerRotation);
};

} // namespace fonts
