#pragma once

#include <cstddef>
#include <cstdint>

// Number <-> text of first-generation content: at most 15 significant digits out, radix
// integers and decimals in. Returned C texts are the caller's to free with systemFree.
namespace player {

// Room for the longest number text ("-0.000012345678901234" style or "-1.23456789012345e-308").
constexpr std::size_t kNumberTextCapacity = 32;

// Writes the text of value into buffer (NUL-terminated) and answers its length.
std::size_t formatNumberText(double value, char (&buffer)[kNumberTextCapacity]);

char* numberToCString(double value);
void numberToString16(char16_t (&buffer)[kNumberTextCapacity], double value);
char* integerToCString(std::int64_t value, int radix);
int integerToString16(std::int32_t value, char16_t (&buffer)[kNumberTextCapacity + 2], int radix);
double scaleByPowerOfTen(int exponent, double x);

bool parseIntegerRadix(const char* text, std::int32_t* out, int radix, bool strict);
bool parseIntegerRadix16(const char16_t* text, std::int32_t* out, int radix, bool strict);
bool parseDecimal(const char* text, double* out, bool strict);
double parseNumberRadix(const char* text, int radix);
bool hasHexPrefix(const char* text);
bool isOctalLiteral(const char* text);

const char* skipWhitespace(const char* text);
// Accepts one '+' or '-'; negative tells which.
const char* skipSign(const char* text, bool* negative);
int digitValue36(int c);
int hexDigitValueWide(int c);

}  // namespace player
