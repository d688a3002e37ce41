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

    // Null while the object has no display node or is 3-D.
    vm::VMObject* matrix();
    // The translation becomes whole twips, NaN 0; a 3-D object turns 2-D. Null turns the object
    // 3-D for content of version 10 on, else raises TypeError 2007 "value".
    void setMatrix(vm::VMObject* matrix);
    // The Matrix3D bound to the object, made on first read of a 3-D object; null for a 2-D one.
    vm::VMObject* matrix3D();
    // Binds the matrix, turning the object 3-D; null turns it 2-D. ArgumentError 2189 for a matrix
    // bound to another object, 2188 for a singular one.
    void setMatrix3D(vm::VMObject* matrix);
    // This object's pixels in the pixels of relativeTo, through the stage: null while this object
    // has no 3-D transform of its own. TypeError 2007 "relativeTo" for null.
    vm::VMObject* getRelativeMatrix3D(vm::VMObject* relativeTo);
    // A new PerspectiveProjection bound to the object's own projection; null without one, except
    // that a loaded movie's root gets its stage's default.
    vm::VMObject* perspectiveProjection();
    // The object's own projection becomes a copy of the given one's; null removes it.
    void setPerspectiveProjection(vm::VMObject* projection);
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
