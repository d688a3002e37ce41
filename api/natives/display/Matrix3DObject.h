#pragma once

#include "display/Matrix4.h"
#include "vm/objects/VMObject.h"

#include <cstdint>

namespace player {
class PlayerToplevel;
}

namespace api {

class DisplayObject;

// The native half of a Matrix3D: 16 single-precision elements in rawData order (column by column,
// which is the row-vector form of the rasterizer's matrices) and the display object whose 3-D
// transform it is, if any. While bound, every change is pushed into the object at once.
class Matrix3DObject : public vm::VMObject {
public:
    // ArgumentError for a singular matrix where an invertible one is required.
    static constexpr int32_t kSingularMatrixError = 2188;

    Matrix3DObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~Matrix3DObject() override;

    display::Matrix4 matrix;

    // --- natives ---
    // Exactly 16 values become the elements; anything else gives the identity.
    void ctor(vm::VMObject* values);
    vm::VMObject* clone();
    void copyToMatrix3D(vm::VMObject* dest);
    void copyFrom(vm::VMObject* source);
    vm::VMObject* rawData();
    // Null or a length other than 16 changes nothing. A bound matrix refuses a singular one
    // (ArgumentError 2188) and keeps its elements.
    void setRawData(vm::VMObject* values);
    void copyRawDataTo(vm::VMObject* vector, uint32_t index, bool transpose);
    void copyRawDataFrom(vm::VMObject* vector, uint32_t index, bool transpose);
    // A row is (e[r], e[r + 4], e[r + 8], e[r + 12]), a column four neighbouring elements; ArgumentError
    // 2004 past 3. Writing one is not pushed to the owner.
    void copyRowTo(uint32_t row, vm::VMObject* vector3D) { copyLineTo(row, vector3D, 4); }
    void copyColumnTo(uint32_t column, vm::VMObject* vector3D) { copyLineTo(column, vector3D, 1); }
    void copyRowFrom(uint32_t row, vm::VMObject* vector3D) { copyLineFrom(row, vector3D, 4); }
    void copyColumnFrom(uint32_t column, vm::VMObject* vector3D) { copyLineFrom(column, vector3D, 1); }
    void append(vm::VMObject* lhs);
    void prepend(vm::VMObject* rhs);
    bool invert();
    void identity();
    void transpose();
    vm::VMObject* decompose(vm::String* orientationStyle);
    bool recompose(vm::VMObject* components, vm::String* orientationStyle);
    vm::VMObject* position();
    void setPosition(vm::VMObject* position);
    void appendTranslation(double x, double y, double z);
    void prependTranslation(double x, double y, double z);
    // ArgumentError 2183 for a factor of 0.
    void appendScale(double x, double y, double z);
    void prependScale(double x, double y, double z);
    void appendRotation(double degrees, vm::VMObject* axis, vm::VMObject* pivot);
    void prependRotation(double degrees, vm::VMObject* axis, vm::VMObject* pivot);
    vm::VMObject* transformVector(vm::VMObject* vector);
    vm::VMObject* deltaTransformVector(vm::VMObject* vector);
    void transformVectors(vm::VMObject* vin, vm::VMObject* vout);
    double determinant();
    void pointAt(vm::VMObject* position, vm::VMObject* at, vm::VMObject* up);
    void interpolateTo(vm::VMObject* toMat, double percent);

    // --- the binding to a display object's 3-D transform ---
    DisplayObject* owner() const { return owner_; }
    // Clearing an owner first takes over what the object shows.
    void setOwner(DisplayObject* owner);
    // The elements into the owner's transform (translation to twips); an owner that is no longer
    // 3-D is let go instead.
    void pushToOwner();
    // The owner's transform into the elements (translation to pixels).
    void pullFromOwner();

    // A new unbound Matrix3D holding m.
    static vm::VMObject* create(player::PlayerToplevel* toplevel, const display::Matrix4& m);
    // The Vector3D's x, y, z and w.
    static void readVector3D(player::PlayerToplevel* toplevel, vm::VMObject* vector, float out[4]);
    // Percent below 0 becomes 0 and above 1 becomes 1; NaN stays.
    static float clampPercent(double percent);
    // The rotation by degrees about axis, around pivot when given: the product appendRotation
    // and prependRotation multiply by.
    // Points m at target, then turns it so that at (null: (0, 1, 0)) faces up (null: (0, 0, 1));
    // false, m spoilt, when either pointing fails.
    static bool turnToward(player::PlayerToplevel* toplevel, display::Matrix4& m, const float target[3], vm::VMObject* at,
                           vm::VMObject* up);
    static display::Matrix4 rotation(player::PlayerToplevel* toplevel, double degrees, vm::VMObject* axis,
                                    vm::VMObject* pivot, bool appending);

private:
    player::PlayerToplevel* playerToplevel() const;
    Matrix3DObject* checkedMatrix(vm::VMObject* object, const char* name) const;
    // The elements changed: push them when bound.
    void changed();
    void copyFromOthers(const display::Matrix4& source);
    // step 4 walks a row, 1 a column.
    void copyLineTo(uint32_t line, vm::VMObject* vector3D, uint32_t step);
    void copyLineFrom(uint32_t line, vm::VMObject* vector3D, uint32_t step);

    DisplayObject* owner_ = nullptr;
};

} // namespace api
