#pragma once

#include <cstdint>

namespace fonts {

// 16.16: font units and scale factors.
using Fixed = int32_t;
// 21.11: layout positions and widths; one pixel is 2048.
using Fixed11 = int32_t;

Fixed FixedMul(Fixed a, Fixed b);
Fixed FixedDiv(Fixed a, Fixed b);
Fixed11 Fixed11Mul(Fixed11 a, Fixed11 b);
Fixed11 Fixed11Div(Fixed11 a, Fixed11 b);
// a × b / c with one rounding.
int32_t FixedMulDiv(int32_t a, int32_t b, int32_t c);

Fixed11 toFixed11(double x);
double fromFixed11(Fixed11 v);

} // namespace fonts
