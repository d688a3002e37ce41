#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class Traits;
class TypedVectorObject;

// The class object of one specialised vector type: Vector$int, Vector$uint,
// Vector$double, Vector$object, or an object vector of a class made on
// first use. Its one field is the element type (none for Vector.<*>).
class TypedVectorClass : public ClassClosure {
public:
    enum class ElementKind : uint8_t { Int, UInt, Double, Object };

    TypedVectorClass(VTable* classVTable, ElementKind kind, Traits* elementType);
    static ClassClosure* createIntClass(VTable* classVTable, ClassClosure* base);
    static ClassClosure* createUIntClass(VTable* classVTable, ClassClosure* base);
    static ClassClosure* createDoubleClass(VTable* classVTable, ClassClosure* base);
    static ClassClosure* createObjectClass(VTable* classVTable, ClassClosure* base);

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

private:
    TypedVectorObject* allocateVector();

    ElementKind kind_;
    Traits* elementType_;
};

} // namespace vm
