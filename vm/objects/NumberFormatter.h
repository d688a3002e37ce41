#pragma once

#include <cstdint>

namespace vm {

// Number-to-text conversions into caller buffers; the String-making
// wrappers live on the core.
enum class DoubleFormat : int32_t {
    ToString = 0,
    Fixed = 1,
    Precision = 2,
    Exponential = 3,
};

constexpr int kFormatDoubleBufferSize = 512;
constexpr int kRadixTextBufferSize = 1100;
constexpr int kIntegerTextBufferSize = 65;

// Writes x in the given format (count = digit count of the format; 15 for
// ToString) and answers the text length. fixedRoundingCompat is bit 5 of the
// running content's compatibility flags.
int formatDouble(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat);

// formatDouble through the exact digit generator alone: the reference its
// fast paths are checked against.
int formatDoubleExact(char* buffer, DoubleFormat format, int count, double x, bool fixedRoundingCompat);

// The integer part of x in radix 2-36; -1 for another radix.
int doubleToRadixString(char* buffer, int radix, double x);

// Writes value's decimal digits ending just before end; answers the first.
char* writeDecimalBefore(char* end, uint64_t value);

// Writes value right-aligned ending at buffer + length; on return length
// holds the text length and the result points at the first character.
// Null for a radix outside 2-36.
char* integerToText(int64_t value, char* buffer, int32_t& length, int radix, bool isUnsigned);

} // namespace vm
