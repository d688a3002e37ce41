#include "vm/types/VectorClass.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

namespace vm {

namespace {
constexpr int32_t kTypeParameterCount = 1128;
constexpr int32_t kNotAConstructor = 1007;
constexpr int32_t kCorruptData = 1107;
} // namespace

VectorClass::VectorClass(VTable* classVTable) : ClassClosure(classVTable)
{
    createDefaultPrototype();
}

ClassClosure* VectorClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(VectorClass), classVTable->traits());
    return ::new (memory) VectorClass(classVTable);
}

Atom VectorClass::applyTypeArgs(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    if (argc != 1)
        toplevel()->throwError(kClassTypeError, kTypeParameterCount, vm->formatTypeName(instanceTraits()),
                               vm->intToString(1), vm->intToString(argc));
    Atom argument = argv[0];
    ClassClosure* elementClass = nullptr;
    if (!atomIsNullOrUndefined(argument)) {
        VMObject* object = atomKind(argument) == kObjectTag ? static_cast<VMObject*>(atomPointer(argument)) : nullptr;
        elementClass = object ? object->asClassClosure() : nullptr;
        if (!elementClass || !elementClass->instanceTraits())
            toplevel()->throwVerifyError(kCorruptData);
    }
    ClassClosure* specialized = specialize(elementClass);
    return specialized ? specialized->toAtom() : kUndefinedAtom;
}

Atom VectorClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kNotAConstructor);
}

ClassClosure* VectorClass::specialize(ClassClosure* elementClass)
{
    return specializationIn(toplevel(), elementClass);
}

ClassClosure* VectorClass::specializationIn(Toplevel* top, ClassClosure* elementClass)
{
    if (!elementClass)
        return top->getClass(kObjectVectorClassId);
    if (elementClass == top->intClass())
        return top->getClass(kIntVectorClassId);
    if (elementClass == top->uintClass())
        return top->getClass(kUIntVectorClassId);
    if (elementClass == top->getClass(kClassNumber))
        return top->getClass(kDoubleVectorClassId);
    // Specialised object-vector classes need the domain's cache of parameterised classes; until
    // it exists, other element types share the untyped object vector.
    return top->getClass(kObjectVectorClassId);
}

TypedVectorObject* VectorClass::newVectorOf(ClassClosure* elementClass, uint32_t length)
{
    ClassClosure* specialized = specialize(elementClass);
    return static_cast<TypedVectorClass*>(specialized)->newVector(length, false);
}

String* VectorClass::specializedName(VMCore* core, Traits* elementTraits)
{
    TextWriter writer(core);
    writer.writeCString("Vector.<");
    Namespace* ns = elementTraits->ns();
    if (ns && ns->kind() == Namespace::kPrivate) {
        writer.writeCString("_PrivateNS_");
        writer.writeInt(elementTraits->indexOfNamespace());
    }
    writer.writeString(elementTraits->typeName());
    writer.writeChar('>');
    return core->internString(writer.toString());
}

} // namespace vm
