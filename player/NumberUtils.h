#pragma once

#include <cstdint>

// Special doubles, the rounding forms of the first-generation conversions, fixed-point
// trigonometry in degrees for matrix work, an integer noise hash and power-of-two sizing.
namespace player {

double quietNaN();
double positiveInfinity();
int infinitySign(double x);
bool isNaN(double x);
bool sameValue(double a, double b);
double moduloOrNaN(double a, double b);
double truncateToInteger(double x);
double roundHalfUp(double x);
std::int32_t integerNoise(std::int32_t x);
// Saturates at 2^31 rather than wrapping for larger requests.
std::uint32_t nextPowerOfTwo(std::uint32_t n);

// Angles are degrees with angleBits fraction bits; results have resultBits fraction bits.
std::int32_t fixedSin(std::int32_t angle, int angleBits, int resultBits);
std::int32_t fixedCos(std::int32_t angle, int angleBits, int resultBits);
std::int32_t fixedAtan2(std::int32_t y, std::int32_t x, int ratioBits, int resultBits);

// Milliseconds of a monotonic clock.
std::uint32_t getTickMs();

}  // namespace player
