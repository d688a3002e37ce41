#include "api/natives/display/TransformObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/Matrix3DObject.h"
#include "api/natives/display/PerspectiveProjectionObject.h"
#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/SObject.h"
#include "gc/GC.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/geometry/Layer3DGeometry.h"
#include "vm/core/VMCore.h"

#include <cmath>
#include <memory>

namespace api {

namespace {

// The low 16 bits of the value truncated to an integer, read as signed: out-of-range values wrap.
int16_t wrap16(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int16_t(uint16_t(int64_t(std::fmod(std::trunc(value), 65536.0))));
}

// Content from this version on turns an object 3-D by clearing its 2-D matrix.
constexpr int32_t kFirst3DVersion = 10;
constexpr int32_t kMatrixBoundElsewhereError = 2189;

} // namespace

display::ColorTransform TransformObject::colorTransformFromScript(player::PlayerToplevel* toplevel, vm::VMObject* transform)
{
    vm::VMCore* core = toplevel->core();
    auto field = [&](const char* name) {
        return core->atomToNumber(toplevel->getPublicProperty(transform->toAtom(), core->internConstantString(name)));
    };
    using Channel = display::ColorTransform::Channel;
    static constexpr struct {
        Channel channel;
        const char* multiplier;
        const char* offset;
    } kFields[] = {{Channel::Alpha, "alphaMultiplier", "alphaOffset"},
                   {Channel::Red, "redMultiplier", "redOffset"},
                   {Channel::Green, "greenMultiplier", "greenOffset"},
                   {Channel::Blue, "blueMultiplier", "blueOffset"}};
    display::ColorTransform out;
    for (const auto& entry : kFields) {
        out.multiplier[entry.channel] = wrap16(field(entry.multiplier) * 256);
        out.offset[entry.channel] = wrap16(field(entry.offset));
    }
    out.updateFlags();
    return out;
}

TransformObject::TransformObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

TransformObject::~TransformObject()
{
    gc::RCObject::clearSlot(&displayObject_);
}

void TransformObject::ctor(vm::VMObject* displayObject)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(displayObject, "displayObject");
    gc::GC::writeBarrierRC(collector(), this, &displayObject_, static_cast<DisplayObject*>(displayObject));
}

vm::VMObject* TransformObject::matrix()
{
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    if (!node || node->has3DMatrix())
        return nullptr;
    return static_cast<player::PlayerToplevel*>(toplevel())->newMatrix(node->matrix);
}

void TransformObject::setMatrix(vm::VMObject* matrix)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    if (!matrix && node && node->swfVersion() >= kFirst3DVersion) {
        displayObject_->ensure3DTransform(true);
        return;
    }
    toplevel->checkNullArgument(matrix, "value");
    if (!node)
        return;
    displayObject_->drop3DTransform();
    node->setMatrix(DisplayObject::matrixFromScript(toplevel, matrix, node->swfVersion() >= 8));
    node->flags |= display::SObject::ScriptOwnedTransform | display::SObject::RedrawRequested;
    node->modified(display::SObject::Changed);
}

vm::VMObject* TransformObject::colorTransform()
{
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    return static_cast<player::PlayerToplevel*>(toplevel())->newColorTransform(node ? node->colorTransform() : display::ColorTransform());
}

void TransformObject::setColorTransform(vm::VMObject* transform)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(transform, "value");
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    if (!node)
        return;
    node->setColorTransform(colorTransformFromScript(toplevel, transform));
    node->flags |= display::SObject::RedrawRequested;
    node->modified(display::SObject::Changed);
}

vm::VMObject* TransformObject::concatenatedMatrix()
{
    const display::MATRIX m = displayObject_ ? displayObject_->matrixToStage() : display::MATRIX::identity(true);
    return static_cast<player::PlayerToplevel*>(toplevel())->newMatrix(m);
}

vm::VMObject* TransformObject::concatenatedColorTransform()
{
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    return static_cast<player::PlayerToplevel*>(toplevel())->newColorTransform(node ? node->concatenatedColorTransform()
                                                                                   : display::ColorTransform());
}

vm::VMObject* TransformObject::matrix3D()
{
    if (!displayObject_)
        return nullptr;
    if (Matrix3DObject* bound = displayObject_->boundMatrix3D())
        return bound;
    if (!displayObject_->transform3D())
        return nullptr;
    auto* out = static_cast<Matrix3DObject*>(static_cast<player::PlayerToplevel*>(toplevel())->newMatrix3D());
    displayObject_->bindMatrix3D(out);
    out->pullFromOwner();
    return out;
}

void TransformObject::setMatrix3D(vm::VMObject* value)
{
    auto* matrix = static_cast<Matrix3DObject*>(value);
    if (!displayObject_ || !displayObject_->node())
        return;
    if (matrix) {
        if (matrix->owner() == displayObject_)
            return;
        if (matrix->owner())
            toplevel()->throwArgumentError(kMatrixBoundElsewhereError);
        if (display::Matrix4::determinant(matrix->matrix) == 0)
            toplevel()->throwArgumentError(Matrix3DObject::kSingularMatrixError);
    }
    if (!matrix) {
        displayObject_->drop3DTransform();
        return;
    }
    displayObject_->ensure3DTransform(false);
    displayObject_->bindMatrix3D(matrix);
    matrix->pushToOwner();
}

vm::VMObject* TransformObject::getRelativeMatrix3D(vm::VMObject* relativeTo)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(relativeTo, "relativeTo");
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    if (!node || !node->has3DMatrix())
        return nullptr;
    display::Matrix4 out = render::Layer3DGeometry::toStage(*node);
    if (display::SObject* other = static_cast<DisplayObject*>(relativeTo)->node()) {
        display::Matrix4 fromStage = render::Layer3DGeometry::toStage(*other);
        if (!display::Matrix4::invert(fromStage))
            return nullptr;
        display::Matrix4::multiply(out, out, fromStage);
    }
    return Matrix3DObject::create(toplevel, out);
}

vm::VMObject* TransformObject::perspectiveProjection()
{
    if (!displayObject_ || !PerspectiveProjectionObject::projectionOf(*displayObject_, true))
        return nullptr;
    auto* out = static_cast<PerspectiveProjectionObject*>(static_cast<player::PlayerToplevel*>(toplevel())->newPerspectiveProjection());
    out->setOwner(displayObject_);
    return out;
}

void TransformObject::setPerspectiveProjection(vm::VMObject* projection)
{
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    if (!node)
        return;
    // A copy first: the source may be the record it replaces.
    node->setProjection(projection ? std::make_unique<display::PerspectiveProjection>(static_cast<PerspectiveProjectionObject*>(projection)->record())
                                   : nullptr);
    node->flags |= display::SObject::RedrawRequested;
    node->modified(display::SObject::Changed);
}

vm::VMObject* TransformObject::pixelBounds()
{
    display::SObject* node = displayObject_ ? displayObject_->node() : nullptr;
    const display::SRECT b = node ? node->pixelBounds() : display::SRECT {0, 0, 0, 0};
    return static_cast<player::PlayerToplevel*>(toplevel())->newRectangle(b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin);
}

} // namespace api
