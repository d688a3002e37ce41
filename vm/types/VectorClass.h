#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class Toplevel;
class Traits;
class TypedVectorObject;

// The generic class Vector: not constructible itself; applying it to one
// type argument answers the specialised vector class of that element type.
class VectorClass : public ClassClosure {
public:
    // Builtin class ids of the specialised classes.
    static constexpr int32_t kVectorClassId = 10;
    static constexpr int32_t kObjectVectorClassId = 11;
    static constexpr int32_t kIntVectorClassId = 12;
    static constexpr int32_t kUIntVectorClassId = 13;
    static constexpr int32_t kDoubleVectorClassId = 14;

    explicit VectorClass(VTable* classVTable);
    ~VectorClass() override;
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom applyTypeArgs(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // The specialised class of an element class (none for Vector.<*>).
    ClassClosure* specialize(ClassClosure* elementClass);
    static ClassClosure* specializationIn(Toplevel* toplevel, ClassClosure* elementClass);
    TypedVectorObject* newVectorOf(ClassClosure* elementClass, uint32_t length);
    // "Vector.<" + element type name + ">", with "_PrivateNS_" and the namespace position for private types.
    static String* specializedName(VMCore* core, Traits* elementTraits);

private:
    // The object-vector class of an element class that is not a builtin element type: made on the
    // first application, then found in a weak-keyed dictionary by the element class.
    ClassClosure* typedClassFor(ClassClosure* elementClass);
    ClassClosure* makeTypedClass(ClassClosure* elementClass);

    VMObject* typedClasses_ = nullptr;
};

} // namespace vm
