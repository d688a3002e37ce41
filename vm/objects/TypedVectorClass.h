#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class Traits;
class TypedVectorObject;

// The base of the specialised vector class objects (IntVectorClass,
// UIntVectorClass, DoubleVectorClass, ObjectVectorClass): its one field is
// the element type (none for Vector.<*>).
class TypedVectorClass : public ClassClosure {
public:
    enum class ElementKind : uint8_t { Int, UInt, Double, Object };

    TypedVectorClass(VTable* classVTable, ElementKind kind, Traits* elementType);

    ElementKind elementKind() const { return kind_; }
    Traits* elementType() const { return elementType_; }
    void setElementType(Traits* type) { elementType_ = type; }

    // A new vector; a negative or too large length raises RangeError 1005 before anything is allocated.
    TypedVectorObject* newVector(int64_t length = 0, bool fixed = false);
    // Coercion of an object with a length: a new vector of its converted elements.
    virtual Atom convertFrom(VMObject* source, uint32_t count);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    static void checkLength(VMCore* core, int64_t length);

    // The class statics of the script layer: the callback and sort natives of Array applied to a vector.
    bool every(Atom vector, VMObject* callback, Atom thisObject);
    void forEach(Atom vector, VMObject* callback, Atom thisObject);
    bool some(Atom vector, VMObject* callback, Atom thisObject);
    Atom sort(Atom vector, VMObject* args);

private:
    TypedVectorObject* allocateVector();

    ElementKind kind_;
    Traits* elementType_;
};

} // namespace vm
