#include "vm/bytes/ObjectEncodingClass.h"

#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

namespace vm {

ObjectEncodingClass::ObjectEncodingClass(VTable* classVTable)
    : ClassClosure(classVTable, [](ClassClosure* c) -> VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

ObjectEncodingClass::~ObjectEncodingClass()
{
    gc::RCObject::clearSlot(&dynamicPropertyWriter_);
}

ClassClosure* ObjectEncodingClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ObjectEncodingClass>(classVTable);
}

ObjectEncodingClass* ObjectEncodingClass::ifCreated(Toplevel* toplevel)
{
    ClassClosure* found = toplevel->classIfCreated(kClassId);
    bool bound = found && found->vtable()->traits()->creator == reinterpret_cast<void (*)()>(&create);
    return bound ? static_cast<ObjectEncodingClass*>(found) : nullptr;
}

void ObjectEncodingClass::set_dynamicPropertyWriter(VMObject* writer)
{
    gc::GC::writeBarrierRC(collector(), this, &dynamicPropertyWriter_, writer);
}

} // namespace vm
