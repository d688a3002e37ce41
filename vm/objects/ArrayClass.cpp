#include "vm/objects/ArrayClass.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ArrayStatics.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/SealedArrayObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/DiagnosticsHooks.h"

namespace vm {

namespace {
// An array's destructor only drops the counts of its elements and delegate.
void* arrayMemory(VTable* vtable, size_t nativeSize)
{
    return allocateFinalizedLazily(vtable->core()->collector(), nativeSize, vtable->traits());
}

ArrayObject* makeArray(VTable* vtable, VMObject* delegate, uint32_t capacity)
{
    gc::SamplerPseudoFrame frame(vtable->core()->sampler, "Array");
    return ::new (arrayMemory(vtable, sizeof(ArrayObject))) ArrayObject(vtable, delegate, capacity);
}
ArrayObject* arrayOf(VMObject* object)
{
    return object ? ArrayObject::fromAtom(object->toAtom()) : nullptr;
}

ArrayObject* arrayOf(Atom atom)
{
    return ArrayObject::fromAtom(atom);
}

Atom atomOf(VMObject* object)
{
    return object ? object->toAtom() : kNullObjectAtom;
}

} // namespace

ArrayClass::ArrayClass(VTable* classVTable) : ClassClosure(classVTable, createInstance)
{
    setPrototype(makeArray(instanceVTable(), toplevel()->objectPrototype(), 0));
}

ClassClosure* ArrayClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<ArrayClass>(classVTable);
}

VMObject* ArrayClass::createInstance(ClassClosure* classObject)
{
    VTable* vtable = classObject->instanceVTable();
    Traits* traits = vtable->traits();
    if (traits && !traits->isDynamic()) {
        CompatibilityFlags* flags = classObject->core()->currentCompatibility();
        if (!flags || !flags->bit(CompatibilityFlags::kSealedArraySwitch)) {
            return ::new (arrayMemory(vtable, sizeof(SealedArrayObject))) SealedArrayObject(vtable, classObject->prototype());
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
    // A small array keeps its entries at the end of its own allocation, past the slots: one allocation
    // instead of two.
    uint32_t areaAt = 0;
    void* memory = allocateFinalizedLazilyWithArea(vtable->core()->collector(), sizeof(ArrayObject), vtable->traits(),
                                                   AtomList::areaBytesFor(count), areaAt);
    if (areaAt)
        return ::new (memory) ArrayObject(vtable, prototype(), values, count, static_cast<char*>(memory) + areaAt);
    return ::new (memory) ArrayObject(vtable, prototype(), values, count);
}

Atom ArrayClass::call(int32_t argc, Atom* argv)
{
    return construct(argc, argv);
}

void ArrayClass::setPrototypePush(VMObject* function)
{
    prototypePushKey_ = function->functionCallEnv()->method()->cacheKey();
}

bool ArrayClass::isPrototypePush(VMObject* function) const
{
    MethodEnv* env = function->functionCallEnv();
    return env && !function->asMethodClosure() && env->method()->cacheKey() == prototypePushKey_;
}

Atom ArrayClass::pop(Atom o)
{
    return ArrayStatics::pop(this, o);
}

Atom ArrayClass::reverse(Atom o)
{
    return ArrayStatics::reverse(this, o);
}

ArrayObject* ArrayClass::concat(Atom o, VMObject* args)
{
    return arrayOf(ArrayStatics::concat(this, o, arrayOf(args)));
}

Atom ArrayClass::shift(Atom o)
{
    return ArrayStatics::shift(this, o);
}

ArrayObject* ArrayClass::slice(Atom o, double start, double end)
{
    return arrayOf(ArrayStatics::slice(this, o, start, end));
}

uint32_t ArrayClass::unshift(Atom o, VMObject* args)
{
    return ArrayStatics::unshift(this, o, arrayOf(args));
}

Atom ArrayClass::splice(Atom o, VMObject* args)
{
    return ArrayStatics::splice(this, o, arrayOf(args));
}

Atom ArrayClass::sort(Atom o, VMObject* args)
{
    return ArrayStatics::sort(this, o, arrayOf(args));
}

Atom ArrayClass::sortOn(Atom o, Atom names, Atom options)
{
    return ArrayStatics::sortOn(this, o, names, options);
}

int32_t ArrayClass::indexOf(Atom o, Atom value, int32_t from)
{
    return ArrayStatics::indexOf(this, o, value, from);
}

int32_t ArrayClass::lastIndexOf(Atom o, Atom value, int32_t from)
{
    return ArrayStatics::lastIndexOf(this, o, value, from);
}

bool ArrayClass::every(Atom o, VMObject* callback, Atom thisObject)
{
    return ArrayStatics::every(this, o, atomOf(callback), thisObject);
}

ArrayObject* ArrayClass::filter(Atom o, VMObject* callback, Atom thisObject)
{
    return arrayOf(ArrayStatics::filter(this, o, atomOf(callback), thisObject));
}

void ArrayClass::forEach(Atom o, VMObject* callback, Atom thisObject)
{
    ArrayStatics::forEach(this, o, atomOf(callback), thisObject);
}

ArrayObject* ArrayClass::map(Atom o, VMObject* callback, Atom thisObject)
{
    return arrayOf(ArrayStatics::map(this, o, atomOf(callback), thisObject));
}

bool ArrayClass::some(Atom o, VMObject* callback, Atom thisObject)
{
    return ArrayStatics::some(this, o, atomOf(callback), thisObject);
}

} // namespace vm
