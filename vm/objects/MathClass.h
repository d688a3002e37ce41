#pragma once

#include "vm/exec/TRandomFast.h"
#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Math: the static natives of the class and the state of
// its random generator. Math is neither callable nor constructible.
class MathClass : public ClassClosure {
public:
    explicit MathClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The Math class object of the toplevel (its script runs on first use).
    static MathClass* of(Toplevel* toplevel);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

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
    double _min(double x, double y);
    double _max(double x, double y);

    // The class's nine Number constants lie in the object itself, before the generator.
    static constexpr uint16_t kSlotAreaOffset = 48;

private:
    uint64_t slotArea_[9] = {};
    TRandomFast generator_;
};

static_assert(sizeof(MathClass) == 48 + 72 + 16, "the constants start at 48 bytes and take 72");

} // namespace vm
