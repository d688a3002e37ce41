#include "fonts/layout/ParagraphLayout.h"

#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/Shaper.h"

namespace fonts {

uint32_t ParagraphLayout::prepare(ElementArray* array, const JustifierRules* rules, FallbackFontRegistry* registry)
{
    ParagraphAnalyzer::analyze(array, 0, array->count);
    LineBreaker::computeBreakOpportunities(array, 0, array->count, rules);
    return Shaper::shapeRuns(array, 0, array->count, registry, 0);
}

uint32_t ParagraphLayout::breakLines(ElementArray* array, JustifierRules* rules, Fixed11 width, LineCallback callback,
                                     void* context)
{
    uint32_t lines = 0;
    uint32_t end = array->count;
    for (uint32_t start = 0; start < end && !hasEngineError(&array->error);) {
        LineResult line{};
        end = LineBreaker::breakLine(array, start, end, width, true, true, rules, nullptr, nullptr, nullptr, &line);
        if (line.lineEnd <= start)
            break;
        if (callback)
            callback(context, array, start, line);
        ++lines;
        start = line.lineEnd;
    }
    return lines;
}

} // namespace fonts
