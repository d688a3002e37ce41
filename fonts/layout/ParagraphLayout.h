#pragma once

#include "fonts/core/FixedPoint.h"

#include <cstdint>

namespace fonts {

class JustifierRules;
struct ElementArray;
struct FallbackFontRegistry;
struct LineResult;

// The engine's passes in the order the text natives run them, for callers that lay out a whole
// paragraph at once (tools, benchmarks): analysis, break opportunities, shaping, then lines.
class ParagraphLayout
{
public:
    using LineCallback = void (*)(void* context, ElementArray* array, uint32_t start, const LineResult& line);

    // Analysis, break opportunities and shaping; returns the new end of the array.
    static uint32_t prepare(ElementArray* array, const JustifierRules* rules, FallbackFontRegistry* registry);
    // Breaks the shaped paragraph into lines of the width, each handed to the callback; returns the
    // number of lines. A line that cannot hold anything ends the paragraph.
    static uint32_t breakLines(ElementArray* array, JustifierRules* rules, Fixed11 width, LineCallback callback,
                               void* context);
};

} // namespace fonts
