#include "vm/objects/MathNatives.h"

#include "vm/core/VMCore.h"
#include "vm/objects/MathUtils.h"

#include <cmath>

namespace vm {

namespace {
// Equal zeros prefer -0 for min and +0 for max.
bool replaces(double value, double result, bool wantMin)
{
    if (wantMin ? value < result : value > result)
        return true;
    return value == 0 && result == 0 && std::signbit(value) == wantMin;
}

double extreme(VMCore* core, double a, double b, const Atom* rest, int32_t restCount, bool wantMin)
{
    if (isNaNValue(a))
        return a;
    if (isNaNValue(b))
        return b;
    double result = replaces(b, a, wantMin) ? b : a;
    for (int32_t i = 0; i < restCount; ++i) {
        double value = core->atomToNumber(rest[i]);
        if (isNaNValue(value))
            return value;
        if (replaces(value, result, wantMin))
            result = value;
    }
    return result;
}
} // namespace

double mathMin(VMCore* core, double a, double b, const Atom* rest, int32_t restCount)
{
    return extreme(core, a, b, rest, restCount, true);
}

double mathMax(VMCore* core, double a, double b, const Atom* rest, int32_t restCount)
{
    return extreme(core, a, b, rest, restCount, false);
}

} // namespace vm
