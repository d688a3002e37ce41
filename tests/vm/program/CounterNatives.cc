// The natives of the test block's Counter class and its hand-written compiled bodies.

#include "CounterNatives.h"

#include "TestnativesBlock.h"
#include "TestnativesCountersBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <new>

namespace vmtest {

int32_t CounterObject::bump(int32_t by)
{
    count_ += by;
    return count_;
}

double CounterObject::scale(double factor, double offset)
{
    return count_ * factor + offset;
}

vm::String* CounterObject::label(vm::String* prefix, int32_t on)
{
    vm::VMCore* c = core();
    if (!on)
        return c->internConstantString("off");
    return c->concatStrings(prefix ? prefix : c->internConstantString("null"), c->intToString(count_));
}

uint32_t CounterObject::sum(uint32_t first, vm::Atom* rest, int32_t restCount)
{
    uint32_t total = first;
    for (int32_t i = 0; i < restCount; ++i)
        total += uint32_t(core()->atomToInt32(rest[i]));
    return total;
}

CounterClass::CounterClass(vm::VTable* classVTable) : ClassClosure(classVTable, createCounter) {}

vm::ClassClosure* CounterClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    void* memory = allocate(classVTable->core()->collector(), sizeof(CounterClass), classVTable->traits());
    auto* c = ::new (memory) CounterClass(classVTable);
    c->createDefaultPrototype();
    return c;
}

vm::VMObject* CounterClass::createCounter(vm::ClassClosure* classObject)
{
    void* memory = allocate(classObject->core()->collector(), sizeof(CounterObject), classObject->instanceTraits());
    return ::new (memory) CounterObject(classObject->instanceVTable(), classObject->prototype());
}

vm::VMObject* CounterClass::make(int32_t start)
{
    auto* counter = static_cast<CounterObject*>(newInstance());
    counter->bump(start);
    return counter;
}

} // namespace vmtest

namespace vmtest {

using Bodies = TestnativesCountersBodies;

vm::Atom Bodies::Counter_construct(vm::VMObject*, vm::MethodEnv*) { return vm::kUndefinedAtom; }

vm::Atom Bodies::Counters_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom scope = self->toAtom();
    vm::Traits* scopeType = self->traits();
    vm::ClassClosure* counter =
        vm::aotNewClass(env, TestnativesBlock::ClassId::Counter, &scopeType, env->toplevel()->objectClass(), 0, 1, &scope);
    vm::Traits* instance = counter->instanceTraits();
    vm::Multiname name;
    name.name = instance->name();
    name.ns = instance->ns();
    name.flags = vm::Multiname::kQualified;
    vm::aotInitProperty(&frame, &name, self->toAtom(), counter->toAtom());
    return vm::kUndefinedAtom;
}

} // namespace vmtest
