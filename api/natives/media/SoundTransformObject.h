#pragma once

#include "api/natives/media/SoundTransformValues.h"

#include "vm/objects/VMObject.h"

namespace api {

// A script SoundTransform: five numbers stored as given (no clamping; NaN stays NaN).
class SoundTransformObject : public vm::VMObject {
public:
    SoundTransformObject(vm::VTable* vtable, vm::VMObject* delegate);

    double get_volume() { return values_.volume; }
    void set_volume(double value) { values_.volume = value; }
    double get_leftToLeft() { return values_.leftToLeft; }
    void set_leftToLeft(double value) { values_.leftToLeft = value; }
    double get_leftToRight() { return values_.leftToRight; }
    void set_leftToRight(double value) { values_.leftToRight = value; }
    double get_rightToRight() { return values_.rightToRight; }
    void set_rightToRight(double value) { values_.rightToRight = value; }
    double get_rightToLeft() { return values_.rightToLeft; }
    void set_rightToLeft(double value) { values_.rightToLeft = value; }

    // pan sets the routing from one number and reads it back from leftToLeft when nothing crosses.
    double pan() const;
    void setPan(double pan);

    const SoundTransformValues& values() { return values_; }
    void setValues(const SoundTransformValues& values) { values_ = values; }

private:
    SoundTransformValues values_;
};

} // namespace api
