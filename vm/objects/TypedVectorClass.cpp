#include "vm/objects/TypedVectorClass.h"

#include "vm/core/ErrorMessages.h"
#include "vm/core/ListGuard.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArrayStatics.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/ObjectVectorObject.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {

constexpr int32_t kNotPositiveInteger = 1005;
constexpr int32_t kArgumentCountMismatch = 1063;
constexpr int32_t kCoercionArgumentCount = 1112;
constexpr int32_t kCoercionError = 1034;

template <class Vector>
TypedVectorObject* makeVector(TypedVectorClass* c)
{
    VTable* vtable = c->instanceVTable();
    void* memory = VMObject::allocate(c->core()->collector(), sizeof(Vector), vtable->traits());
    return ::new (memory) Vector(vtable, c->prototype(), c);
}

ArrayClass* arrayClassOf(Toplevel* toplevel)
{
    return static_cast<ArrayClass*>(toplevel->getClass(kClassArray));
}

Atom atomOfObject(VMObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

} // namespace

TypedVectorClass::TypedVectorClass(VTable* classVTable, ElementKind kind, Traits* elementType)
    : ClassClosure(classVTable)
    , kind_(kind)
    , elementType_(elementType)
{
    createDefaultPrototype();
}

void TypedVectorClass::checkLength(VMCore* core, int64_t length)
{
    // Checked before any storage is asked for, so script cannot reach the heap's too-large abort.
    if (length < 0 || length > int64_t(kMaxListLength))
        core->throwErrorOfType(BuiltinErrorClass::RangeError, kNotPositiveInteger, core->doubleToString(double(length)));
}

TypedVectorObject* TypedVectorClass::allocateVector()
{
    switch (kind_) {
    case ElementKind::Int:
        return makeVector<IntVectorObject>(this);
    case ElementKind::UInt:
        return makeVector<UIntVectorObject>(this);
    case ElementKind::Double:
        return makeVector<DoubleVectorObject>(this);
    case ElementKind::Object:
        break;
    }
    return makeVector<ObjectVectorObject>(this);
}

TypedVectorObject* TypedVectorClass::newVector(int64_t length, bool fixed)
{
    checkLength(core(), length);
    TypedVectorObject* vector = allocateVector();
    if (length)
        vector->setLength(uint32_t(length));
    vector->setFixed(fixed);
    return vector;
}

Atom TypedVectorClass::construct(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    if (argc > 2)
        toplevel()->throwArgumentError(kArgumentCountMismatch, vm->formatTypeName(instanceTraits()),
                                       vm->intToString(2), vm->intToString(argc));
    int32_t length = argc >= 1 ? vm->atomToInt32(argv[1]) : 0;
    bool fixed = argc >= 2 && vm->atomToBoolean(argv[2]);
    return newVector(length, fixed)->toAtom();
}

Atom TypedVectorClass::call(int32_t argc, Atom* argv)
{
    VMCore* vm = core();
    if (argc != 1)
        toplevel()->throwArgumentError(kCoercionArgumentCount, vm->intToString(argc));
    Atom value = argv[1];
    if (atomKind(value) == kObjectTag && !atomIsNull(value)) {
        VMObject* source = static_cast<VMObject*>(atomPointer(value));
        if (source->traits() && source->traits()->isSubtypeOf(instanceTraits()))
            return value;
        return convertFrom(source, source->getLengthProperty());
    }
    vm->throwTypeError(kCoercionError, vm->formatAtom(value), vm->formatTypeName(instanceTraits()));
}

Atom TypedVectorClass::convertFrom(VMObject* source, uint32_t count)
{
    TypedVectorObject* vector = newVector(0, false);
    checkLength(core(), count);
    vector->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        vector->storeAt(i, source->getUintProperty(i));
    return vector->toAtom();
}

bool TypedVectorClass::every(Atom vector, VMObject* callback, Atom thisObject)
{
    return ArrayStatics::every(arrayClassOf(toplevel()), vector, atomOfObject(callback), thisObject);
}

void TypedVectorClass::forEach(Atom vector, VMObject* callback, Atom thisObject)
{
    ArrayStatics::forEach(arrayClassOf(toplevel()), vector, atomOfObject(callback), thisObject);
}

bool TypedVectorClass::some(Atom vector, VMObject* callback, Atom thisObject)
{
    return ArrayStatics::some(arrayClassOf(toplevel()), vector, atomOfObject(callback), thisObject);
}

Atom TypedVectorClass::sort(Atom vector, VMObject* args)
{
    return ArrayStatics::sort(arrayClassOf(toplevel()), vector, args ? ArrayObject::fromAtom(args->toAtom()) : nullptr);
}

} // namespace vm
