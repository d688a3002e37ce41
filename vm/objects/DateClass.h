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
    // Instances come only from construct: the generic creation a subclass
    // would use raises TypeError 1107.
    static VMObject* createInstance(ClassClosure* classObject);

    DateObject* newDate(double value);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // The statics parse and UTC; UTC's arguments past the seventh are ignored.
    double parse(Atom text);
    double UTC(double year, double month, double date, double hours, double minutes, double seconds,
               double milliseconds, const Atom* rest, int32_t restCount);
};

} // namespace vm
