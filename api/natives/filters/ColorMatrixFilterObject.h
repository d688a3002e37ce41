#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerColorMatrixFilter;
}

namespace vm {
class ArrayObject;
}

namespace api {

// The native half of a ColorMatrixFilter: a 4 x 5 matrix of single-precision entries.
class ColorMatrixFilterObject : public BitmapFilterObject {
public:
    ColorMatrixFilterObject(vm::VTable* vtable, vm::VMObject* delegate);

    vm::ArrayObject* matrix();
    // Entries past the array's length become 0. Ignored while a write is running (an element's
    // conversion may call back in).
    void setMatrix(vm::VMObject* value);

private:
    render::PlayerColorMatrixFilter& colorMatrix() const;

    bool busy_ = false;
};

} // namespace api
