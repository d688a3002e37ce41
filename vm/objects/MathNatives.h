#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace vm {

class VMCore;

// Math.min and Math.max: two leading arguments and the rest as atoms,
// converted one at a time so that a NaN ends the conversions at once.
double mathMin(VMCore* core, double a, double b, const Atom* rest, int32_t restCount);
double mathMax(VMCore* core, double a, double b, const Atom* rest, int32_t restCount);

} // namespace vm
