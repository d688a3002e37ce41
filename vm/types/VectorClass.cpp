#include "vm/types/VectorClass.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/abc/PoolObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/ObjectVectorClass.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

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

VectorClass::~VectorClass()
{
    gc::RCObject::clearSlot(&typedClasses_);
}

ClassClosure* VectorClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<VectorClass>(classVTable);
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
    auto* vector = static_cast<VectorClass*>(top->getClass(kVectorClassId));
    return vector ? vector->typedClassFor(elementClass) : top->getClass(kObjectVectorClassId);
}

ClassClosure* VectorClass::typedClassFor(ClassClosure* elementClass)
{
    Toplevel* top = toplevel();
    if (!typedClasses_) {
        ClassClosure* dictionary = top->getClass(kClassDictionary);
        Atom argv[2] = {dictionary->toAtom(), kTrueAtom};
        Atom made = dictionary->construct(1, argv);
        gc::GC::writeBarrierRC(collector(), this, &typedClasses_, static_cast<VMObject*>(atomPointer(made)));
    }
    Atom key = elementClass->toAtom();
    Atom found = typedClasses_->getAtomProperty(key);
    if (atomKind(found) == kObjectTag && !atomIsNull(found))
        return static_cast<VMObject*>(atomPointer(found))->asClassClosure();
    ClassClosure* made = makeTypedClass(elementClass);
    typedClasses_->setAtomProperty(key, made->toAtom());
    return made;
}

// The class shares the methods, the constructor and the prototype of Vector$object; its instance
// type derives from Vector$object's, so its vectors are Vector$object instances too.
ClassClosure* VectorClass::makeTypedClass(ClassClosure* elementClass)
{
    Toplevel* top = toplevel();
    VMCore* vm = core();
    ClassClosure* objectVector = top->getClass(kObjectVectorClassId);
    Traits* elementTraits = elementClass->instanceTraits();
    Traits* instance = elementTraits->pool()->vectorTypeFor(instanceTraits(), elementTraits);
    if (!instance)
        return objectVector;
    VTable* baseClassVTable = objectVector->vtable();
    VTable* baseInstanceVTable = objectVector->instanceVTable();

    TextWriter writer(vm);
    writer.writeString(instance->name());
    writer.writeChar('$');
    Traits* classTraits = Traits::newParameterizedTraits(baseClassVTable->traits(), vm->internString(writer.toString()),
                                                         traits()->ns(), baseClassVTable->traits(), nullptr);
    classTraits->setInstanceTraits(instance);
    classTraits->resolve(false);

    VTable* ivtable = VTable::create(instance, baseInstanceVTable, top);
    VTable* cvtable = VTable::create(classTraits, baseClassVTable, top);
    ScopeChain* instanceScope = baseInstanceVTable->init()->scope();
    ScopeChain* classScope = baseClassVTable->init()->scope();
    ivtable->setInit(baseInstanceVTable->init());
    ivtable->createInstance = baseInstanceVTable->createInstance;
    ivtable->link(instanceScope->cloneWithNewVTable(ivtable, instanceScope->blockEnv(), nullptr));
    cvtable->setInstanceVTable(ivtable);
    cvtable->link(classScope->cloneWithNewVTable(cvtable, classScope->blockEnv(), nullptr));

    auto* made = static_cast<TypedVectorClass*>(ObjectVectorClass::create(cvtable, nullptr));
    made->setElementType(elementTraits);
    made->setPrototype(objectVector->prototype());
    made->setDelegate(top->classClass()->prototype());
    return made;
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
