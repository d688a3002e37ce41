#pragma once

#include "display/render/REdge.h"

#include <cstdint>

namespace render {

using display::REdge;
using display::EdgeRule;
using display::ruleTwoFill;
using display::ruleEvenOdd;
using display::ruleNonZero;

// What a drawn object caches and hands to a pass: its edges and the fills they reference.
struct EEdgeList {
    REdge* edges = nullptr;
    display::RColor* colours = nullptr;
};

// Curves may span at most this many sub-scanlines: twice the height indexes the 513-entry step tables.
constexpr int32_t maxCurveHeight = 256;

} // namespace render
