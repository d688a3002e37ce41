#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Number: its values are numeric atoms, so calling and
// constructing both convert the argument. It holds the formatting natives
// of toString(radix), toFixed, toPrecision and toExponential, and the
// Math-like statics of newer API versions.
class NumberClass : public ClassClosure {
public:
    explicit NumberClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // Radix 10, NaN and the infinities give the decimal text; other radixes 2-36 the
    // integer part; RangeError 1003 for any other radix.
    String* _numberToString(double n, int32_t radix);
    // mode 1 fixed, 2 precision, 3 exponential; RangeError 1002 for a count outside
    // 0-20 (1-21 for precision).
    String* _convert(double n, int32_t precision, int32_t mode);
    // The smallest positive double, or the smallest normal one where subnormals flush to zero.
    double _minValue();

    double abs(double x);
    double acos(double x);
    double asin(double x);
    double atan(double x);
    double atan2(double y, double x);
    double ceil(double x);
    double cos(double x);
    double exp(double x);
    double floor(double x);
    double log(double x);
    double round(double x);
    double sin(double x);
    double sqrt(double x);
    double tan(double x);
    double pow(double x, double y);
    double max(double x, double y, Atom* restValues, int32_t restCount);
    double min(double x, double y, Atom* restValues, int32_t restCount);
    double random();
};

} // namespace vm
