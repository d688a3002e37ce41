#include "vm/objects/ArrayClass.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/SealedArrayObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

namespace {
ArrayObject* makeArray(VTable* vtable, VMObject* delegate, uint32_t capacity)
{
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ArrayObject), vtable->traits());
    return ::new (memory) ArrayObject(vtable, delegate, capacity);
}
} // namespace

ArrayClass::ArrayClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    setPrototype(makeArray(instanceVTable(), toplevel()->objectPrototype(), 0));
}

ClassClosure* ArrayClass::create(VTable* classVTable, ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(ArrayClass), classVTable->traits());
    return ::new (memory) ArrayClass(classVTable);
}

VMObject* ArrayClass::createInstance(ClassClosure* classObject)
{
    VTable* vtable = classObject->instanceVTable();
    Traits* traits = vtable->traits();
    if (traits && !traits->isDynamic()) {
        CompatibilityFlags* flags = classObject->core()->currentCompatibility();
        if (!flags || !flags->bit(CompatibilityFlags::kSealedArraySwitch)) {
            void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SealedArrayObject), traits);
            return ::new (memory) SealedArrayObject(vtable, classObject->prototype());
        }
    }
    return makeArray(vtable, classObject->prototype(), 0);
}

ArrayObject* ArrayClass::newArray(uint32_t capacity)
{
    return makeArray(instanceVTable(), prototype(), capacity);
}

ArrayObject* ArrayClass::newArrayFromValues(const Atom* values, uint32_t count)
{
    VTable* vtable = instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(ArrayObject), vtable->traits());
    return ::new (memory) ArrayObject(vtable, prototype(), values, count);
}

Atom ArrayClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

} // namespace vm
