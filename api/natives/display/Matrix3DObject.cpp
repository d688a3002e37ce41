#include "api/natives/display/Matrix3DObject.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/PixelUnits.h"
#include "display/Layer3DRecord.h"
#include "gc/GC.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/types/VectorClass.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace api {

namespace {

constexpr int32_t kInvalidParamError = 2004;
constexpr int32_t kZeroScaleError = 2183;
constexpr int32_t kInvalidOrientationError = 2187;
constexpr uint32_t kMaxRawDataIndex = 268435455;
constexpr double kDegreesToRadians = std::numbers::pi / 180;
// The first content version whose rotations normalise their axis and whose determinant takes the
// corrected expansion.
constexpr int32_t kCorrectedMatrixVersion = 13;

enum OrientationStyle { kEulerAngles = 1, kAxisAngle = 2, kQuaternion = 3 };

bool correctedContent(player::PlayerToplevel* toplevel)
{
    return toplevel->runningContentFrom(kCorrectedMatrixVersion);
}

display::Matrix4 identityMatrix()
{
    display::Matrix4 m;
    display::Matrix4::setDiagonal(m, 1);
    return m;
}

// A Vector.<Number> argument as its native type.
vm::DoubleVectorObject* doubles(vm::VMObject* vector)
{
    return static_cast<vm::DoubleVectorObject*>(vector);
}

int32_t orientationStyle(player::PlayerToplevel* toplevel, vm::String* style)
{
    toplevel->checkNullArgument(style, "orientationStyle");
    vm::VMCore* core = toplevel->core();
    vm::String* interned = core->internString(style);
    if (interned == core->internConstantString("eulerAngles"))
        return kEulerAngles;
    if (interned == core->internConstantString("axisAngle"))
        return kAxisAngle;
    if (interned == core->internConstantString("quaternion"))
        return kQuaternion;
    toplevel->throwError(vm::kClassError, kInvalidOrientationError, style);
}

} // namespace

Matrix3DObject::Matrix3DObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    display::Matrix4::setDiagonal(matrix, 1);
}

Matrix3DObject::~Matrix3DObject()
{
    gc::RCObject::clearSlot(&owner_);
}

player::PlayerToplevel* Matrix3DObject::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

vm::VMObject* Matrix3DObject::create(player::PlayerToplevel* toplevel, const display::Matrix4& m)
{
    auto* out = static_cast<Matrix3DObject*>(toplevel->newMatrix3D());
    out->matrix = m;
    return out;
}

void Matrix3DObject::readVector3D(player::PlayerToplevel* toplevel, vm::VMObject* vector, float out[4])
{
    vm::VMCore* core = toplevel->core();
    static constexpr const char* kNames[] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        out[i] = float(core->atomToNumber(toplevel->getPublicProperty(vector->toAtom(), core->internConstantString(kNames[i]))));
}

float Matrix3DObject::clampPercent(double percent)
{
    if (percent < 0)
        return 0;
    if (percent > 1)
        return 1;
    return float(percent);
}

Matrix3DObject* Matrix3DObject::checkedMatrix(vm::VMObject* object, const char* name) const
{
    playerToplevel()->checkNullArgument(object, name);
    return static_cast<Matrix3DObject*>(object);
}

void Matrix3DObject::changed()
{
    if (owner_)
        pushToOwner();
}

void Matrix3DObject::copyFromOthers(const display::Matrix4& source)
{
    matrix = source;
    changed();
}

void Matrix3DObject::setOwner(DisplayObject* owner)
{
    if (owner == owner_)
        return;
    if (owner_)
        pullFromOwner();
    gc::GC::writeBarrierRC(collector(), this, &owner_, owner);
}

void Matrix3DObject::pushToOwner()
{
    display::Layer3DRecord* record = owner_ ? owner_->transform3D() : nullptr;
    if (!record) {
        gc::RCObject::clearSlot(&owner_);
        return;
    }
    std::memcpy(record->matrix, matrix.m, sizeof matrix.m);
    for (int i = 12; i < 15; ++i)
        record->matrix[i] = float(matrix.m[i] * kTwipsPerPixel);
    record->components.set = false;
    owner_->transform3DChanged();
}

void Matrix3DObject::pullFromOwner()
{
    const display::Layer3DRecord* record = owner_ ? owner_->transform3D() : nullptr;
    if (!record)
        return;
    std::memcpy(matrix.m, record->matrix, sizeof matrix.m);
    for (int i = 12; i < 15; ++i)
        matrix.m[i] = float(record->matrix[i] * (1 / kTwipsPerPixel));
}

void Matrix3DObject::ctor(vm::VMObject* values)
{
    if (values && doubles(values)->getLength() == 16) {
        for (uint32_t i = 0; i < 16; ++i)
            matrix.m[i] = float(doubles(values)->getUnsigned(i));
        return;
    }
    display::Matrix4::setDiagonal(matrix, 1);
}

vm::VMObject* Matrix3DObject::clone()
{
    return create(playerToplevel(), matrix);
}

void Matrix3DObject::copyToMatrix3D(vm::VMObject* dest)
{
    checkedMatrix(dest, "dest")->copyFromOthers(matrix);
}

void Matrix3DObject::copyFrom(vm::VMObject* source)
{
    copyFromOthers(checkedMatrix(source, "source")->matrix);
}

vm::VMObject* Matrix3DObject::rawData()
{
    auto* type = static_cast<vm::TypedVectorClass*>(toplevel()->getClass(vm::kClassVectorDouble));
    auto* out = doubles(type->newVector(16));
    for (uint32_t i = 0; i < 16; ++i)
        out->set(i, matrix.m[i]);
    return out;
}

void Matrix3DObject::setRawData(vm::VMObject* values)
{
    if (!values || doubles(values)->getLength() != 16)
        return;
    const display::Matrix4 before = matrix;
    for (uint32_t i = 0; i < 16; ++i)
        matrix.m[i] = float(doubles(values)->getUnsigned(i));
    if (!owner_)
        return;
    if (display::Matrix4::determinant(matrix) == 0) {
        matrix = before;
        toplevel()->throwArgumentError(kSingularMatrixError);
    }
    pushToOwner();
}

void Matrix3DObject::copyRawDataTo(vm::VMObject* vector, uint32_t index, bool transpose)
{
    playerToplevel()->checkNullArgument(vector, "vector");
    if (index > kMaxRawDataIndex)
        toplevel()->throwArgumentError(kInvalidParamError);
    vm::DoubleVectorObject* out = doubles(vector);
    if (out->getLength() < index + 16)
        out->setLength(index + 16);
    for (uint32_t i = 0; i < 16; ++i)
        out->set(index + i, matrix.m[transpose ? (i % 4) * 4 + i / 4 : i]);
}

void Matrix3DObject::copyRawDataFrom(vm::VMObject* vector, uint32_t index, bool transpose)
{
    playerToplevel()->checkNullArgument(vector, "vector");
    vm::DoubleVectorObject* in = doubles(vector);
    const uint32_t length = in->getLength();
    if (index >= length || length - index < 16)
        toplevel()->throwArgumentError(kInvalidParamError);
    for (uint32_t i = 0; i < 16; ++i)
        matrix.m[transpose ? (i % 4) * 4 + i / 4 : i] = float(in->getUnsigned(index + i));
    changed();
}

void Matrix3DObject::copyLineTo(uint32_t line, vm::VMObject* vector3D, uint32_t step)
{
    playerToplevel()->checkNullArgument(vector3D, "vector3D");
    if (line > 3)
        toplevel()->throwArgumentError(kInvalidParamError);
    const uint32_t first = step == 4 ? line : 4 * line;
    static constexpr const char* kNames[] = {"x", "y", "z", "w"};
    vm::VMCore* core = this->core();
    for (uint32_t i = 0; i < 4; ++i)
        playerToplevel()->setPublicProperty(vector3D->toAtom(), core->internConstantString(kNames[i]),
                                            core->doubleToAtom(matrix.m[first + step * i]));
}

void Matrix3DObject::copyLineFrom(uint32_t line, vm::VMObject* vector3D, uint32_t step)
{
    playerToplevel()->checkNullArgument(vector3D, "vector3D");
    if (line > 3)
        toplevel()->throwArgumentError(kInvalidParamError);
    const uint32_t first = step == 4 ? line : 4 * line;
    float v[4];
    readVector3D(playerToplevel(), vector3D, v);
    for (uint32_t i = 0; i < 4; ++i)
        matrix.m[first + step * i] = v[i];
}

void Matrix3DObject::append(vm::VMObject* lhs)
{
    display::Matrix4::multiply(matrix, matrix, checkedMatrix(lhs, "lhs")->matrix);
    changed();
}

void Matrix3DObject::prepend(vm::VMObject* rhs)
{
    display::Matrix4::multiply(matrix, checkedMatrix(rhs, "rhs")->matrix, matrix);
    changed();
}

bool Matrix3DObject::invert()
{
    if (!display::Matrix4::invert(matrix))
        return false;
    changed();
    return true;
}

void Matrix3DObject::identity()
{
    display::Matrix4::setDiagonal(matrix, 1);
    changed();
}

void Matrix3DObject::transpose()
{
    display::Matrix4::transpose(matrix);
    changed();
}

vm::VMObject* Matrix3DObject::decompose(vm::String* style)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    const int32_t kind = orientationStyle(toplevel, style);
    float translation[4] = {0, 0, 0, 0}, scale[3] = {0, 0, 0};
    display::Matrix4 rotation = identityMatrix();
    display::Matrix4::decompose(matrix, translation, rotation, scale);
    float orientation[4] = {0, 0, 0, 0};
    if (kind == kEulerAngles) {
        display::Matrix4::eulerFromRotation(rotation, orientation);
    } else {
        float q[4];
        display::Matrix4::toQuaternion(rotation, false, q);
        if (kind == kQuaternion) {
            std::memcpy(orientation, q, sizeof q);
        } else {
            const float s = std::sin(std::acos(q[3]));
            for (int i = 0; i < 3; ++i)
                orientation[i] = s == 0 ? 0 : q[i] / s;
            orientation[3] = 2 * std::acos(q[3]);
        }
    }
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* out = vectors->newVectorOf(toplevel->playerClass(toplevel->playerCore()->playerApiBlock()->classIds.vector3D), 3);
    out->setUintProperty(0, toplevel->newVector3D(translation[0], translation[1], translation[2], 0)->toAtom());
    out->setUintProperty(1, toplevel->newVector3D(orientation[0], orientation[1], orientation[2], orientation[3])->toAtom());
    out->setUintProperty(2, toplevel->newVector3D(scale[0], scale[1], scale[2], 0)->toAtom());
    return out;
}

bool Matrix3DObject::recompose(vm::VMObject* components, vm::String* style)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(components, "components");
    const int32_t kind = orientationStyle(toplevel, style);
    auto* list = static_cast<vm::TypedVectorObject*>(components);
    if (list->getLength() < 3)
        return false;
    float parts[3][4];
    for (uint32_t i = 0; i < 3; ++i) {
        const vm::Atom element = list->elementAt(i);
        if (vm::atomIsNull(element) || element == vm::kUndefinedAtom)
            return false;
        readVector3D(toplevel, static_cast<vm::VMObject*>(vm::atomPointer(element)), parts[i]);
    }
    const float* t = parts[0];
    const float* o = parts[1];
    const float* s = parts[2];
    display::Matrix4 r = identityMatrix();
    if (kind == kAxisAngle) {
        float axis[4] = {o[0], o[1], o[2], 0};
        display::Matrix4::normalizeVector(axis);
        display::Matrix4::axisRotation(r, true, axis[0], axis[1], axis[2], o[3]);
    } else if (kind == kQuaternion) {
        const float h = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] + o[3] * o[3];
        if (!(h >= 0.99999f && h <= 1.00001f))
            toplevel->throwArgumentError(kInvalidParamError);
        display::Matrix4::fromQuaternion(r, true, o[0], o[1], o[2], o[3]);
    } else {
        display::Matrix4::principalRotation(r, true, 0, o[0]);
        display::Matrix4::principalRotation(r, false, 1, o[1]);
        display::Matrix4::principalRotation(r, false, 2, o[2]);
    }
    display::Matrix4 out;
    display::Matrix4::scaling(out, true, s[0], s[1], s[2]);
    display::Matrix4::multiply(out, out, r);
    display::Matrix4::translation(out, false, t[0], t[1], t[2]);
    matrix = out;
    changed();
    return true;
}

vm::VMObject* Matrix3DObject::position()
{
    return playerToplevel()->newVector3D(matrix.m[12], matrix.m[13], matrix.m[14], 0);
}

void Matrix3DObject::setPosition(vm::VMObject* position)
{
    if (!position)
        return;
    float v[4];
    readVector3D(playerToplevel(), position, v);
    std::memcpy(&matrix.m[12], v, 3 * sizeof(float));
    changed();
}

void Matrix3DObject::appendTranslation(double x, double y, double z)
{
    matrix.m[12] += float(x);
    matrix.m[13] += float(y);
    matrix.m[14] += float(z);
    changed();
}

void Matrix3DObject::prependTranslation(double x, double y, double z)
{
    display::Matrix4 t;
    display::Matrix4::translation(t, true, float(x), float(y), float(z));
    display::Matrix4::multiply(matrix, t, matrix);
    changed();
}

void Matrix3DObject::appendScale(double x, double y, double z)
{
    if (x == 0 || y == 0 || z == 0)
        toplevel()->throwArgumentError(kZeroScaleError);
    display::Matrix4::scaling(matrix, false, float(x), float(y), float(z));
    changed();
}

void Matrix3DObject::prependScale(double x, double y, double z)
{
    if (x == 0 || y == 0 || z == 0)
        toplevel()->throwArgumentError(kZeroScaleError);
    display::Matrix4 s;
    display::Matrix4::scaling(s, true, float(x), float(y), float(z));
    display::Matrix4::multiply(matrix, s, matrix);
    changed();
}

display::Matrix4 Matrix3DObject::rotation(player::PlayerToplevel* toplevel, double degrees, vm::VMObject* axis,
                                         vm::VMObject* pivot, bool appending)
{
    toplevel->checkNullArgument(axis, "axis");
    float a[4];
    readVector3D(toplevel, axis, a);
    a[3] = 0;
    if (correctedContent(toplevel))
        display::Matrix4::normalizeVector(a);
    // The two directions round differently with a pivot, and content sees the difference.
    const float radians = !pivot    ? float(degrees * kDegreesToRadians)
                          : appending ? float(float(degrees) * kDegreesToRadians)
                                      : float(degrees * double(float(kDegreesToRadians)));
    display::Matrix4 r;
    if (!pivot) {
        display::Matrix4::axisRotation(r, true, a[0], a[1], a[2], radians);
        return r;
    }
    float p[4];
    readVector3D(toplevel, pivot, p);
    display::Matrix4::translation(r, true, -p[0], -p[1], -p[2]);
    display::Matrix4::axisRotation(r, false, a[0], a[1], a[2], radians);
    display::Matrix4::translation(r, false, p[0], p[1], p[2]);
    return r;
}

void Matrix3DObject::appendRotation(double degrees, vm::VMObject* axis, vm::VMObject* pivot)
{
    const display::Matrix4 r = rotation(playerToplevel(), degrees, axis, pivot, true);
    display::Matrix4::multiply(matrix, matrix, r);
    changed();
}

void Matrix3DObject::prependRotation(double degrees, vm::VMObject* axis, vm::VMObject* pivot)
{
    const display::Matrix4 r = rotation(playerToplevel(), degrees, axis, pivot, false);
    display::Matrix4::multiply(matrix, r, matrix);
    changed();
}

vm::VMObject* Matrix3DObject::transformVector(vm::VMObject* vector)
{
    playerToplevel()->checkNullArgument(vector, "vector");
    float v[4], out[4];
    readVector3D(playerToplevel(), vector, v);
    display::Matrix4::transformPoint(matrix, v, out);
    return playerToplevel()->newVector3D(out[0], out[1], out[2], out[3]);
}

vm::VMObject* Matrix3DObject::deltaTransformVector(vm::VMObject* vector)
{
    playerToplevel()->checkNullArgument(vector, "vector");
    float v[4], out[4];
    readVector3D(playerToplevel(), vector, v);
    display::Matrix4::transformPoint(matrix, v, out);
    return playerToplevel()->newVector3D(out[0] - matrix.m[12], out[1] - matrix.m[13], out[2] - matrix.m[14],
                                         out[3] - matrix.m[15]);
}

void Matrix3DObject::transformVectors(vm::VMObject* vin, vm::VMObject* vout)
{
    playerToplevel()->checkNullArgument(vin, "vin");
    playerToplevel()->checkNullArgument(vout, "vout");
    vm::DoubleVectorObject* in = doubles(vin);
    vm::DoubleVectorObject* out = doubles(vout);
    const uint32_t count = in->getLength() / 3;
    if (out->getLength() < 3 * count)
        out->setLength(3 * count);
    if (in->getLength() < 3 || out->getLength() / 3 < count)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        double triple[3] = {in->getUnsigned(3 * i), in->getUnsigned(3 * i + 1), in->getUnsigned(3 * i + 2)};
        display::Matrix4::transformVectors(matrix, 1, triple);
        for (uint32_t k = 0; k < 3; ++k)
            out->set(3 * i + k, triple[k]);
    }
}

double Matrix3DObject::determinant()
{
    if (correctedContent(playerToplevel()))
        return display::Matrix4::determinant(matrix);
    return display::Matrix4::determinantLegacy(matrix);
}

void Matrix3DObject::pointAt(vm::VMObject* position, vm::VMObject* at, vm::VMObject* up)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(position, "position");
    float target[4];
    readVector3D(toplevel, position, target);
    const display::Matrix4 kept = matrix;
    if (!turnToward(toplevel, matrix, target, at, up)) {
        matrix = kept;
        return;
    }
    changed();
}

bool Matrix3DObject::turnToward(player::PlayerToplevel* toplevel, display::Matrix4& m, const float target[3],
                                vm::VMObject* at, vm::VMObject* up)
{
    float forward[4] = {0, 1, 0, 0}, upward[4] = {0, 0, 1, 0};
    if (at)
        readVector3D(toplevel, at, forward);
    if (up)
        readVector3D(toplevel, up, upward);
    static constexpr float kDown[3] = {0, -1, 0};
    display::Matrix4 q = identityMatrix();
    if (!display::Matrix4::pointAt(m, target, kDown) || !display::Matrix4::pointAt(q, forward, upward))
        return false;
    display::Matrix4::transpose(q);
    display::Matrix4::multiply(m, q, m);
    return true;
}

void Matrix3DObject::interpolateTo(vm::VMObject* toMat, double percent)
{
    display::Matrix4::interpolate(matrix, checkedMatrix(toMat, "toMat")->matrix, clampPercent(percent));
    changed();
}

} // namespace api
