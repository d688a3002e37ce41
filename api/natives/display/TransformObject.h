#pragma once

#include "vm/objects/VMObject.h"

namespace display {
struct ColorTransform;
}

namespace player {
class PlayerToplevel;
}

namespace api {

class DisplayObject;

// The native half of a Transform: a handle on one display object's matrix and colour transform.
// Reads build new script values; writes change the object at once.
class TransformObject : public vm::VMObject {
public:
    TransformObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TransformObject() override;

    // The constructor's native: TypeError 2007 "displayObject" for null.
    void ctor(vm::VMObject* displayObject);
    DisplayObject* displayObject() const { return displayObject_; }

    // Null while the object has no display node.
    vm::VMObject* matrix();
    // TypeError 2007 "value" for null; the translation becomes whole twips, NaN 0.
    void setMatrix(vm::VMObject* matrix);
    vm::VMObject* colorTransform();
    // TypeError 2007 "value" for null; multipliers become 8.8 fixed point, each part 16 bits.
    void setColorTransform(vm::VMObject* transform);
    // A script ColorTransform in the engine's form: multipliers in 8.8 fixed point, each part
    // wrapped to 16 bits.
    static display::ColorTransform colorTransformFromScript(player::PlayerToplevel* toplevel, vm::VMObject* transform);
    // The products through the parents up to the stage.
    vm::VMObject* concatenatedMatrix();
    vm::VMObject* concatenatedColorTransform();
    // The object's bounds on the stage in whole pixels.
    vm::VMObject* pixelBounds();

private:
    DisplayObject* displayObject_ = nullptr;
};

} // namespace api
