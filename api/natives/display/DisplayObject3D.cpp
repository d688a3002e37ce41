// The 3-D side of DisplayObject: z, the three rotations and scaleZ on the node's 3-D transform,
// the Matrix3D bound to it, and points between the object and the stage through the perspective. A node turns 3-D on its first 3-D write and keeps its 2-D matrix
// inside the 3-D one from then on.

#include "api/natives/display/DisplayObject.h"

#include "api/natives/display/Matrix3DObject.h"
#include "api/natives/display/PixelUnits.h"
#include "display/Layer3DRecord.h"
#include "display/Matrix4.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "vm/core/VMCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace api {

namespace {

constexpr double kRotationRadiansPerDegree = 0.017453292519943295;
// The smallest magnitude a 3-D scale takes: a 3-D scale is never zero.
constexpr double kSmallestScale = 1.175494351e-36;
constexpr int32_t kInvalidPoint3DError = 2004;

int32_t rotationSlot(int32_t index)
{
    return index - DisplayObject::kPropertyRotationX;
}

int32_t scaleSlot(int32_t index)
{
    return index == DisplayObject::kPropertyScaleZ ? 2 : index - DisplayObject::kPropertyScaleX;
}

bool isScale3D(int32_t index)
{
    return index == DisplayObject::kPropertyScaleX || index == DisplayObject::kPropertyScaleY
           || index == DisplayObject::kPropertyScaleZ;
}

display::Matrix4& transformOf(display::Layer3DRecord& record)
{
    static_assert(sizeof(display::Matrix4) == sizeof record.matrix);
    return *reinterpret_cast<display::Matrix4*>(record.matrix);
}

// Fills the cached rotations, position and scales from the matrix; false, cache untouched, when the matrix
// cannot be taken apart.
bool decomposeInto(display::Layer3DRecord& record)
{
    float translation[4], angles[3], scale[3];
    if (!display::Matrix4::decomposeEuler(transformOf(record), translation, angles, scale))
        return false;
    record.components.fill(angles, translation);
    std::copy(scale, scale + 3, record.scale);
    return true;
}

// Scale, then the rotations about x, y and z, then the kept translation.
void rebuild(display::Layer3DRecord& record)
{
    display::Matrix4& m = transformOf(record);
    display::Matrix4::translation(m, true, m.m[12], m.m[13], m.m[14]);
    for (int axis = 2; axis >= 0; --axis)
        display::Matrix4::prependPrincipalRotation(m, axis, float(record.components.rotation[axis] * kRotationRadiansPerDegree));
    display::Matrix4::scaleRows(m, false, float(record.scale[0]), float(record.scale[1]), float(record.scale[2]));
}

} // namespace

display::Layer3DRecord* DisplayObject::transform3D() const
{
    return node_ ? node_->transform3D() : nullptr;
}

display::Layer3DRecord* DisplayObject::ensure3DTransform(bool create)
{
    if (!node_)
        return nullptr;
    if (!node_->has3DMatrix()) {
        node_->make3DLayer();
        node_->flags |= display::SObject::RedrawRequested;
        node_->copy3DState(node_->find3DAncestor());
    }
    if (create) {
        node_->modified(display::SObject::Changed);
        node_->flags |= display::SObject::RedrawRequested;
    }
    return node_->transform3D();
}

void DisplayObject::transform3DChanged()
{
    node_->flags |= display::SObject::RedrawRequested;
    node_->modified(display::SObject::Changed);
}

void DisplayObject::propertyWritten3D()
{
    transform3DChanged();
    if (boundMatrix3D_ && boundMatrix3D_->owner() == this)
        boundMatrix3D_->pullFromOwner();
}

void DisplayObject::drop3DTransform()
{
    if (boundMatrix3D_)
        boundMatrix3D_->setOwner(nullptr);
    gc::RCObject::clearSlot(&boundMatrix3D_);
    if (node_)
        node_->drop3DTransform();
}

void DisplayObject::bindMatrix3D(Matrix3DObject* matrix)
{
    if (boundMatrix3D_ && boundMatrix3D_ != matrix)
        boundMatrix3D_->setOwner(nullptr);
    gc::GC::writeBarrierRC(collector(), this, &boundMatrix3D_, matrix);
    if (matrix)
        matrix->setOwner(this);
}

bool DisplayObject::get3DProperty(int32_t index, double& value)
{
    display::Layer3DRecord* record = node_->transform3D();
    if (!record) {
        // The 2-D path knows no depth and no rotation out of the plane.
        value = 0;
        return index >= kPropertyZ && index <= kPropertyRotationZ;
    }
    switch (index) {
    case kPropertyX:
    case kPropertyY:
    case kPropertyZ:
        value = record->matrix[12 + (index == kPropertyZ ? 2 : index)] / kTwipsPerPixel;
        return true;
    case kPropertyRotation:
    case kPropertyRotationX:
    case kPropertyRotationY:
    case kPropertyRotationZ: {
        const int32_t slot = rotationSlot(index == kPropertyRotation ? kPropertyRotationZ : index);
        value = record->components.set || decomposeInto(*record) ? record->components.rotation[slot] : 0;
        return true;
    }
    default:
        return false;
    }
}

bool DisplayObject::set3DProperty(int32_t index, double value)
{
    if (index >= kPropertyZ && index <= kPropertyRotationZ)
        ensure3DTransform(true);
    display::Layer3DRecord* record = node_->transform3D();
    if (!record)
        return false;
    if (std::isnan(value))
        value = 0;
    switch (index) {
    case kPropertyX:
    case kPropertyY:
    case kPropertyZ:
        record->matrix[12 + (index == kPropertyZ ? 2 : index)] = float(value * kTwipsPerPixel);
        break;
    case kPropertyRotation:
    case kPropertyRotationX:
    case kPropertyRotationY:
    case kPropertyRotationZ:
        if (!record->components.set)
            decomposeInto(*record);
        record->components.rotation[rotationSlot(index == kPropertyRotation ? kPropertyRotationZ : index)] = value;
        record->components.set = true;
        rebuild(*record);
        break;
    default:
        return false;
    }
    propertyWritten3D();
    return true;
}

bool DisplayObject::get3DScale(int32_t index, double& value)
{
    if (!isScale3D(index))
        return false;
    display::Layer3DRecord* record = node_->transform3D();
    if (!record) {
        value = 1;
        return index == kPropertyScaleZ;
    }
    value = record->components.set || decomposeInto(*record) ? record->scale[scaleSlot(index)] : 1;
    return true;
}

bool DisplayObject::set3DScale(int32_t index, double value)
{
    if (!isScale3D(index))
        return false;
    if (index == kPropertyScaleZ)
        ensure3DTransform(true);
    display::Layer3DRecord* record = node_->transform3D();
    if (!record)
        return false;
    if (std::isnan(value) || std::fabs(value) < kSmallestScale)
        value = kSmallestScale;
    if (!record->components.set)
        decomposeInto(*record);
    record->scale[scaleSlot(index)] = value;
    record->components.set = true;
    rebuild(*record);
    propertyWritten3D();
    return true;
}

vm::VMObject* DisplayObject::local3DToGlobal(vm::VMObject* position)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(position, "position");
    if (!node_)
        return toplevel->newPoint(0, 0);
    float local[4], stage[4], out[2];
    Matrix3DObject::readVector3D(toplevel, position, local);
    display::Matrix4::transformPoint(render::Layer3DGeometry::toStage(*node_), local, stage);
    render::Layer3DGeometry::perspective(*node_).project(stage, out);
    return toplevel->newPoint(out[0], out[1]);
}

vm::VMObject* DisplayObject::globalToLocal3D(vm::VMObject* point)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(point, "point");
    if (!node_)
        return nullptr;
    if (!node_->has3DMatrix())
        toplevel->throwArgumentError(kInvalidPoint3DError);
    vm::VMCore* core = toplevel->core();
    auto coordinate = [&](const char* name) {
        return float(core->atomToNumber(toplevel->getPublicProperty(point->toAtom(), core->internConstantString(name))));
    };
    const float stage[2] = {coordinate("x"), coordinate("y")};
    float local[2] = {0, 0};
    render::Layer3DGeometry::pointOnPlane(render::Layer3DGeometry::toStage(*node_), render::Layer3DGeometry::perspective(*node_), stage,
                                          local);
    return toplevel->newVector3D(local[0], local[1], 0, 1);
}

} // namespace api
