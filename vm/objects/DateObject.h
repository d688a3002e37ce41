#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

// The native half of script Date objects: one time value in milliseconds
// since 1970 UTC, NaN for an invalid date.
class DateObject : public VMObject {
public:
    DateObject(VTable* vtable, VMObject* delegate, double value);

    // The value as a Date, or null.
    static DateObject* fromAtom(Atom atom);

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

    void writeDebugText(TextWriter& writer) override;

    // --- natives ---
    double valueOf() const { return value_; }
    String* toText(int32_t format);
    double setTime(double value);
    double get(int32_t field) const;
    // The setters by field index 1-7 (local) or -1 to -7 (UTC); args already numbers.
    double set(int32_t index, const double* args, int32_t argc);
    // The same with the arguments of a script call: each one the index reaches is
    // converted, the first NaN makes the date invalid.
    double setFromAtoms(int32_t index, const Atom* args, int32_t argc);

    // The getters by field, and the setters by index, as the class binds them.
    double getUTCFullYear() const { return get(0); }
    double getUTCMonth() const { return get(1); }
    double getUTCDate() const { return get(2); }
    double getUTCDay() const { return get(3); }
    double getUTCHours() const { return get(4); }
    double getUTCMinutes() const { return get(5); }
    double getUTCSeconds() const { return get(6); }
    double getUTCMilliseconds() const { return get(7); }
    double getFullYear() const { return get(8); }
    double getMonth() const { return get(9); }
    double getDate() const { return get(10); }
    double getDay() const { return get(11); }
    double getHours() const { return get(12); }
    double getMinutes() const { return get(13); }
    double getSeconds() const { return get(14); }
    double getMilliseconds() const { return get(15); }
    double getTimezoneOffset() const { return get(16); }
    double getTime() const { return get(17); }
    double setFullYear(const Atom* args, int32_t argc) { return setFromAtoms(1, args, argc); }
    double setMonth(const Atom* args, int32_t argc) { return setFromAtoms(2, args, argc); }
    double setDate(const Atom* args, int32_t argc) { return setFromAtoms(3, args, argc); }
    double setHours(const Atom* args, int32_t argc) { return setFromAtoms(4, args, argc); }
    double setMinutes(const Atom* args, int32_t argc) { return setFromAtoms(5, args, argc); }
    double setSeconds(const Atom* args, int32_t argc) { return setFromAtoms(6, args, argc); }
    double setMilliseconds(const Atom* args, int32_t argc) { return setFromAtoms(7, args, argc); }
    double setUTCFullYear(const Atom* args, int32_t argc) { return setFromAtoms(-1, args, argc); }
    double setUTCMonth(const Atom* args, int32_t argc) { return setFromAtoms(-2, args, argc); }
    double setUTCDate(const Atom* args, int32_t argc) { return setFromAtoms(-3, args, argc); }
    double setUTCHours(const Atom* args, int32_t argc) { return setFromAtoms(-4, args, argc); }
    double setUTCMinutes(const Atom* args, int32_t argc) { return setFromAtoms(-5, args, argc); }
    double setUTCSeconds(const Atom* args, int32_t argc) { return setFromAtoms(-6, args, argc); }
    double setUTCMilliseconds(const Atom* args, int32_t argc) { return setFromAtoms(-7, args, argc); }

private:
    double value_;
};

} // namespace vm
