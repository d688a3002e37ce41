#pragma once

#include <cstdint>

namespace fonts {

// The break class of the element at an index; callers choose classes for non-text elements.
using BreakClassSource = uint32_t (*)(void* context, int32_t index);

enum LineBreakKind : int32_t {
    kMandatoryBreak = 1, // also the end of the range
    kBreakOpportunity = 2,
};

// The next line-break position after start, by the pair table of line-break classes.
int32_t findLineBreak(int32_t start, int32_t end, BreakClassSource classOf, void* context, int32_t* kind);
// The end of the word that begins at start.
int32_t findWordEnd(int32_t start, int32_t end, BreakClassSource classOf, void* context);

} // namespace fonts
