#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of Matrix3D: its instances carry a Matrix3DObject.
class Matrix3DClass : public vm::ClassClosure {
public:
    explicit Matrix3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // A new Matrix3D: a copy of fromMat interpolated toward toMat, percent clamped to 0..1.
    vm::VMObject* interpolate(vm::VMObject* fromMat, vm::VMObject* toMat, double percent);
};

// The class object of Utils3D: projections of vectors and vertex lists through a Matrix3D.
class Utils3DClass : public vm::ClassClosure {
public:
    explicit Utils3DClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // (x', y', z', w') of the point, x', y' and z' divided by w'.
    vm::VMObject* projectVector(vm::VMObject* matrix, vm::VMObject* vector);
    // Writes x'/w', y'/w' per vertex and 1/w' as each vertex's T; U and V are left alone.
    void projectVectors(vm::VMObject* matrix, vm::VMObject* vertices, vm::VMObject* projectedVertices, vm::VMObject* uvts);
    // fromMat turned toward pos by percent; a copy of fromMat when no pointing is possible.
    vm::VMObject* pointTowards(double percent, vm::VMObject* fromMat, vm::VMObject* pos, vm::VMObject* at, vm::VMObject* up);
};

} // namespace api
