#include "api/natives/display/Matrix3DClass.h"

#include "api/natives/display/Matrix3DObject.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <cstring>

namespace api {

namespace {

player::PlayerToplevel* playerToplevelOf(vm::ClassClosure* type)
{
    return static_cast<player::PlayerToplevel*>(type->toplevel());
}

const display::Matrix4& elementsOf(player::PlayerToplevel* toplevel, vm::VMObject* object, const char* name)
{
    toplevel->checkNullArgument(object, name);
    return static_cast<Matrix3DObject*>(object)->matrix;
}

} // namespace

Matrix3DClass::Matrix3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* Matrix3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Matrix3DClass>(classVTable);
}

vm::VMObject* Matrix3DClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<Matrix3DObject>(classObject);
}

vm::VMObject* Matrix3DClass::interpolate(vm::VMObject* fromMat, vm::VMObject* toMat, double percent)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    display::Matrix4 m = elementsOf(toplevel, fromMat, "fromMat");
    display::Matrix4::interpolate(m, elementsOf(toplevel, toMat, "toMat"), Matrix3DObject::clampPercent(percent));
    return Matrix3DObject::create(toplevel, m);
}

Utils3DClass::Utils3DClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* Utils3DClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<Utils3DClass>(classVTable);
}

vm::VMObject* Utils3DClass::projectVector(vm::VMObject* matrix, vm::VMObject* vector)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    const display::Matrix4& m = elementsOf(toplevel, matrix, "matrix");
    toplevel->checkNullArgument(vector, "vector");
    float v[4], out[4];
    Matrix3DObject::readVector3D(toplevel, vector, v);
    display::Matrix4::transformPoint(m, v, out);
    return toplevel->newVector3D(out[0] / out[3], out[1] / out[3], out[2] / out[3], out[3]);
}

void Utils3DClass::projectVectors(vm::VMObject* matrix, vm::VMObject* vertices, vm::VMObject* projectedVertices,
                                  vm::VMObject* uvts)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    const display::Matrix4& m = elementsOf(toplevel, matrix, "matrix");
    toplevel->checkNullArgument(vertices, "vertices");
    toplevel->checkNullArgument(projectedVertices, "projectedVertices");
    toplevel->checkNullArgument(uvts, "uvts");
    auto* in = static_cast<vm::DoubleVectorObject*>(vertices);
    auto* projected = static_cast<vm::DoubleVectorObject*>(projectedVertices);
    auto* texture = static_cast<vm::DoubleVectorObject*>(uvts);
    const uint32_t count = in->getLength() / 3;
    if (projected->getLength() < 2 * count)
        projected->setLength(2 * count);
    if (texture->getLength() < 3 * count)
        texture->setLength(3 * count);
    if (in->getLength() < 3 || projected->getLength() < 2 * count || texture->getLength() < in->getLength())
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const float point[3] = {float(in->getUnsigned(3 * i)), float(in->getUnsigned(3 * i + 1)),
                                float(in->getUnsigned(3 * i + 2))};
        float out[4];
        display::Matrix4::transformPoint(m, point, out);
        projected->set(2 * i, out[0] / out[3]);
        projected->set(2 * i + 1, out[1] / out[3]);
        texture->set(3 * i + 2, 1 / out[3]);
    }
}

vm::VMObject* Utils3DClass::pointTowards(double percent, vm::VMObject* fromMat, vm::VMObject* pos, vm::VMObject* at,
                                         vm::VMObject* up)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    display::Matrix4 result = elementsOf(toplevel, fromMat, "fromMat");
    toplevel->checkNullArgument(pos, "target");
    float target[4];
    Matrix3DObject::readVector3D(toplevel, pos, target);
    display::Matrix4 t;
    display::Matrix4::translation(t, true, result.m[12], result.m[13], result.m[14]);
    if (Matrix3DObject::turnToward(toplevel, t, target, at, up)) {
        std::memcpy(&t.m[12], &result.m[12], 3 * sizeof(float));
        display::Matrix4::interpolate(result, t, Matrix3DObject::clampPercent(percent));
    }
    return Matrix3DObject::create(toplevel, result);
}

} // namespace api
