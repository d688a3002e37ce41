#pragma once

#include <cstdint>

namespace vm {

// The VM's NaN: one fixed quiet bit pattern, so boxed NaNs compare by bits.
double vmNaN();

int isInfinite(double x);
bool isNaNValue(double x);
bool isNegativeZero(double x);
double ecmaToInteger(double x);
double ecmaPow(double x, double y);
uint32_t roundUpToPowerOfTwo(uint32_t n);
// ToInt32 of ECMA-262.
int32_t doubleToInt32(double x);

// Math.round: floor(x + 0.5).
double mathRound(double x);
// The two-argument Math natives; preferZeroOfFirst is compatibility bit 10.
double mathMin2(double a, double b, bool preferZeroOfFirst);
double mathMax2(double a, double b, bool preferZeroOfFirst);

} // namespace vm
