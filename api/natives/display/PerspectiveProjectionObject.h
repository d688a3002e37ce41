#pragma once

#include "display/PerspectiveProjection.h"
#include "vm/objects/VMObject.h"

namespace player {
class PlayerToplevel;
}

namespace api {

class DisplayObject;

// The native half of a PerspectiveProjection: a projection record of its own, or the record of the
// display object it is bound to while that object has one.
class PerspectiveProjectionObject : public vm::VMObject {
public:
    PerspectiveProjectionObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~PerspectiveProjectionObject() override;

    // --- natives; angles in degrees, lengths and the centre in pixels ---
    double fieldOfView();
    // ArgumentError 2182 unless strictly between 0 and 180.
    void setFieldOfView(double degrees);
    double focalLength();
    // ArgumentError 2186 for a length that is not positive and finite; the field of view follows.
    void setFocalLength(double length);
    vm::VMObject* projectionCenter();
    // TypeError 2007 "point" for null.
    void setProjectionCenter(vm::VMObject* point);
    // The projection followed by a scale of 1 / the record's raster scale in x and y.
    vm::VMObject* toMatrix3D();

    DisplayObject* owner() const { return owner_; }
    void setOwner(DisplayObject* owner);
    // The owner's record while it has one, else the object's own.
    display::PerspectiveProjection& record();

    // The object's own perspective, made from the default of its stage when it is a loaded
    // movie's root and has none; null otherwise.
    static display::PerspectiveProjection* projectionOf(DisplayObject& object, bool createForRoot);

private:
    player::PlayerToplevel* playerToplevel() const;
    // The record changed: computed again, and a bound owner redrawn.
    void changed(display::PerspectiveProjection& record);

    DisplayObject* owner_ = nullptr;
    display::PerspectiveProjection own_;
};

} // namespace api
