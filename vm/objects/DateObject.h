#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace vm {

// The native half of script Date objects: one time value in milliseconds
// since 1970 UTC, NaN for an invalid date.
class DateObject : public VMObject {
public:
    DateObject(VTable* vtable, VMObject* delegate, double value);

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

private:
    double value_;
};

} // namespace vm
