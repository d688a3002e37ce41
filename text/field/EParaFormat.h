#pragma once

#include "text/field/TabStopList.h"

#include <cstdint>

namespace text {

// The paragraph format of a text field: alignment, margins, indents, leading (all twips), the
// bullet and the tab stops.
class EParaFormat
{
public:
    enum Align : int32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustify = 3 };

    void copy(const EParaFormat& other) { *this = other; }
    bool operator==(const EParaFormat& other) const
    {
        return align == other.align && leftMargin == other.leftMargin && rightMargin == other.rightMargin &&
               indent == other.indent && leading == other.leading && blockIndent == other.blockIndent &&
               bullet == other.bullet && tabStops.equals(other.tabStops);
    }

    int32_t align = kLeft;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    // Added to the first line of the paragraph only; may be negative.
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    bool bullet = false;
    TabStopList tabStops;
};

} // namespace text
