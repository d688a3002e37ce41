#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class DateObject;

// The class object of Date: construction from nothing (now), a time value,
// a text or up to seven local components; calling it gives the current
// time as text.
class DateClass : public ClassClosure {
public:
    explicit DateClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    DateObject* newDate(double value);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // The statics parse and UTC.
    double parse(Atom text);
    double utc(int32_t argc, const Atom* args);
};

} // namespace vm
