#include "vm/objects/NumberClass.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MathClass.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/NumberFormatter.h"
#include "vm/types/Toplevel.h"

#include <bit>
#include <cstdint>

namespace vm {

NumberClass::NumberClass(VTable* classVTable) : ClassClosure(classVTable)
{
    createDefaultPrototype();
}

ClassClosure* NumberClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<NumberClass>(classVTable);
}

Atom NumberClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return integerAtom(0);
    return core()->doubleToAtom(core()->atomToNumber(argv[1]));
}

String* NumberClass::_numberToString(double n, int32_t radix)
{
    if (radix == 10 || isInfinite(n) || isNaNValue(n))
        return core()->doubleToString(n);
    if (radix < 2 || radix > 36)
        toplevel()->throwRangeError(1003, core()->intToString(radix));
    char text[kRadixTextBufferSize + 1];
    int length = doubleToRadixString(text, radix, n);
    return core()->newStringLatin1(text, length);
}

String* NumberClass::_convert(double n, int32_t precision, int32_t mode)
{
    int32_t lowest = mode == int32_t(DoubleFormat::Precision) ? 1 : 0;
    if (precision < lowest || precision > lowest + 20)
        toplevel()->throwRangeError(1002);
    return core()->formatDouble(n, mode, precision);
}

double NumberClass::_minValue()
{
    // Read through a volatile so that a flushing processor shows its zero.
    volatile double smallest = std::bit_cast<double>(uint64_t(1));
    if (smallest * 1.0 != 0)
        return smallest;
    return std::bit_cast<double>(uint64_t(0x0010000000000000));
}

double NumberClass::abs(double x)
{
    return MathClass::of(toplevel())->abs(x);
}

double NumberClass::acos(double x)
{
    return MathClass::of(toplevel())->acos(x);
}

double NumberClass::asin(double x)
{
    return MathClass::of(toplevel())->asin(x);
}

double NumberClass::atan(double x)
{
    return MathClass::of(toplevel())->atan(x);
}

double NumberClass::atan2(double y, double x)
{
    return MathClass::of(toplevel())->atan2(y, x);
}

double NumberClass::ceil(double x)
{
    return MathClass::of(toplevel())->ceil(x);
}

double NumberClass::cos(double x)
{
    return MathClass::of(toplevel())->cos(x);
}

double NumberClass::exp(double x)
{
    return MathClass::of(toplevel())->exp(x);
}

double NumberClass::floor(double x)
{
    return MathClass::of(toplevel())->floor(x);
}

double NumberClass::log(double x)
{
    return MathClass::of(toplevel())->log(x);
}

double NumberClass::round(double x)
{
    return mathRound(x);
}

double NumberClass::sin(double x)
{
    return MathClass::of(toplevel())->sin(x);
}

double NumberClass::sqrt(double x)
{
    return MathClass::of(toplevel())->sqrt(x);
}

double NumberClass::tan(double x)
{
    return MathClass::of(toplevel())->tan(x);
}

double NumberClass::pow(double x, double y)
{
    return ecmaPow(x, y);
}

double NumberClass::max(double x, double y, Atom* restValues, int32_t restCount)
{
    return MathClass::of(toplevel())->max(x, y, restValues, restCount);
}

double NumberClass::min(double x, double y, Atom* restValues, int32_t restCount)
{
    return MathClass::of(toplevel())->min(x, y, restValues, restCount);
}

double NumberClass::random()
{
    return MathClass::of(toplevel())->random();
}

} // namespace vm
