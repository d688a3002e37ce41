#include "vm/objects/MathClass.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMCore.h"
#include "vm/objects/MathNatives.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace vm {

MathClass::MathClass(VTable* classVTable) : ClassClosure(classVTable)
{
    createDefaultPrototype();
    generator_.seed();
}

ClassClosure* MathClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<MathClass>(classVTable);
}

MathClass* MathClass::of(Toplevel* toplevel)
{
    return static_cast<MathClass*>(toplevel->getClass(kClassMath));
}

Atom MathClass::call(int32_t, Atom*)
{
    toplevel()->throwTypeError(1075);
}

Atom MathClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(1076);
}

double MathClass::abs(double x)
{
    return std::fabs(x);
}

double MathClass::acos(double x)
{
    return std::acos(x);
}

double MathClass::asin(double x)
{
    return std::asin(x);
}

double MathClass::atan(double x)
{
    return std::atan(x);
}

double MathClass::atan2(double y, double x)
{
    return std::atan2(y, x);
}

double MathClass::ceil(double x)
{
    return std::ceil(x);
}

double MathClass::cos(double x)
{
    return std::cos(x);
}

double MathClass::exp(double x)
{
    return std::exp(x);
}

double MathClass::floor(double x)
{
    return std::floor(x);
}

double MathClass::log(double x)
{
    return std::log(x);
}

double MathClass::round(double x)
{
    return mathRound(x);
}

double MathClass::sin(double x)
{
    return std::sin(x);
}

double MathClass::sqrt(double x)
{
    return std::sqrt(x);
}

double MathClass::tan(double x)
{
    return std::tan(x);
}

double MathClass::pow(double x, double y)
{
    return ecmaPow(x, y);
}

double MathClass::max(double x, double y, Atom* restValues, int32_t restCount)
{
    return mathMax(core(), x, y, restValues, restCount);
}

double MathClass::min(double x, double y, Atom* restValues, int32_t restCount)
{
    return mathMin(core(), x, y, restValues, restCount);
}

double MathClass::random()
{
    return generator_.nextDouble();
}

double MathClass::_min(double x, double y)
{
    return mathMin2(x, y, core()->currentCompatibility()->bit(CompatibilityFlags::kMinMaxPreferFirstZero));
}

double MathClass::_max(double x, double y)
{
    return mathMax2(x, y, core()->currentCompatibility()->bit(CompatibilityFlags::kMinMaxPreferFirstZero));
}

} // namespace vm
