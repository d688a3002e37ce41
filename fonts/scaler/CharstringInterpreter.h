#pragma once

#include <cstdint>

namespace fonts {

struct CffScaler;
struct OutlinePoint;
struct OutlineSink;

// Runs Type 2 charstrings into a glyph path: path operators draw, stem hints and masks feed the
// hint maps, and everything else (arithmetic, storage, conditions) only clears the stack.
struct CharstringInterpreter
{
    static constexpr uint32_t kMaxSubroutineDepth = 10;
    static constexpr uint64_t kTokenBudget = 19999999;

    // The advance width in character space (16.16); errors go to the scaler's cell.
    static int32_t run(CffScaler* scaler, OutlineSink* sink, uint64_t position, uint32_t length, int32_t translateX,
                       int32_t translateY);
    // Glyph ids at or beyond the CharStrings count draw glyph 0. The advance is a device vector.
    static OutlinePoint runGlyph(CffScaler* scaler, OutlineSink* sink, uint32_t glyph, int32_t translateX,
                                 int32_t translateY);
    static int32_t subroutineBias(uint32_t count);
};

} // namespace fonts
