#include "api/natives/display/PerspectiveProjectionObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/Matrix3DObject.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace api {

namespace {

constexpr int32_t kInvalidFieldOfViewError = 2182;
constexpr int32_t kInvalidFocalLengthError = 2186;
constexpr double kRadiansPerDegree = std::numbers::pi / 180;

} // namespace

PerspectiveProjectionObject::PerspectiveProjectionObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

PerspectiveProjectionObject::~PerspectiveProjectionObject()
{
    gc::RCObject::clearSlot(&owner_);
}

player::PlayerToplevel* PerspectiveProjectionObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

display::PerspectiveProjection* PerspectiveProjectionObject::projectionOf(DisplayObject& object, bool createForRoot)
{
    display::SObject* node = object.node();
    if (!node)
        return nullptr;
    if (!node->projection() && createForRoot && object.root() == &object) {
        // The root starts from the one it sees: its stage's default.
        const display::PerspectiveProjection* seen = node->findProjection();
        node->setProjection(seen ? std::make_unique<display::PerspectiveProjection>(*seen) : std::make_unique<display::PerspectiveProjection>());
    }
    return node->projection();
}

void PerspectiveProjectionObject::setOwner(DisplayObject* owner)
{
    gc::GC::writeBarrierRC(collector(), this, &owner_, owner);
}

display::PerspectiveProjection& PerspectiveProjectionObject::record()
{
    display::PerspectiveProjection* bound = owner_ ? projectionOf(*owner_, false) : nullptr;
    return bound ? *bound : own_;
}

void PerspectiveProjectionObject::changed(display::PerspectiveProjection& record)
{
    record.recompute();
    display::SObject* node = owner_ ? owner_->node() : nullptr;
    if (node && &record != &own_) {
        node->flags |= display::SObject::RedrawRequested;
        node->modified(display::SObject::Changed);
    }
}

double PerspectiveProjectionObject::fieldOfView()
{
    return record().fieldOfView / kRadiansPerDegree;
}

void PerspectiveProjectionObject::setFieldOfView(double degrees)
{
    if (!(degrees > 0 && degrees < 180))
        toplevel()->throwArgumentError(kInvalidFieldOfViewError);
    display::PerspectiveProjection& in = record();
    in.fieldOfView = degrees * kRadiansPerDegree;
    changed(in);
}

double PerspectiveProjectionObject::focalLength()
{
    const display::PerspectiveProjection& in = record();
    return in.focalLength / in.scale;
}

void PerspectiveProjectionObject::setFocalLength(double length)
{
    if (!(length > 0) || !std::isfinite(length))
        toplevel()->throwArgumentError(kInvalidFocalLengthError, core()->doubleToString(length));
    // The field of view under which half the stage width is seen from that far.
    const display::PerspectiveProjection& in = record();
    const double focal = float(length);
    const double half = in.halfWidth / in.scale;
    const double distance = std::sqrt(focal * focal + half * half);
    setFieldOfView((std::numbers::pi / 2 - std::atan2(focal / distance, half / distance)) * 2 / kRadiansPerDegree);
}

vm::VMObject* PerspectiveProjectionObject::projectionCenter()
{
    const display::PerspectiveProjection& in = record();
    return playerToplevel()->newPoint(in.centre[0], in.centre[1]);
}

void PerspectiveProjectionObject::setProjectionCenter(vm::VMObject* point)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point, "point");
    vm::VMCore* core = toplevel->core();
    display::PerspectiveProjection& in = record();
    const char* names[2] = {"x", "y"};
    for (int axis = 0; axis < 2; ++axis) {
        in.centre[axis] = float(core->atomToNumber(toplevel->getPublicProperty(point->toAtom(), core->internConstantString(names[axis]))));
        in.scaledCentre[axis] = in.centre[axis] * in.scale;
    }
    changed(in);
}

vm::VMObject* PerspectiveProjectionObject::toMatrix3D()
{
    const display::PerspectiveProjection& in = record();
    display::Matrix4 m = in.matrix;
    display::Matrix4::scaling(m, false, 1 / in.scale, 1 / in.scale, 1);
    return Matrix3DObject::create(playerToplevel(), m);
}

} // namespace api
