#include "vm/objects/ClassClosure.h"

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/TraitEntry.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <atomic>

namespace vm {

namespace {

// The C++ class word of class objects of exactly this class, learnt from those createGeneric makes:
// their construct is this class's own.
std::atomic<uintptr_t> genericClassWord {0};

// What the sampler charges for a method: its record, its parameters and its byte code. Read from
// the block entries the parser has checked, so that a size query builds no signature.
uint64_t methodSamplerSize(MethodInfo* method)
{
    uint64_t size = 112;
    if (const uint8_t* info = method->infoPosition())
        size += 16 * uint64_t(TraitEntry::readU32(info));
    if (const uint8_t* body = method->bodyPosition()) {
        // Max stack, locals, the two scope depths, then the code length.
        uint32_t codeLength = 0;
        for (int32_t field = 0; field < 5; ++field)
            codeLength = TraitEntry::readU32(body);
        size += codeLength;
    }
    return size;
}

// A vtable as the sampler counts it; a method it shares with its base vtable is charged to the base.
uint64_t vtableSamplerSize(VTable* vtable)
{
    uint64_t size = 136;
    if (VTable* ivtable = vtable->instanceVTable())
        size += vtableSamplerSize(ivtable);
    TraitsBindings* bindings = vtable->traits()->getBindings();
    if (!bindings)
        return size;
    TraitsBindings* baseBindings = vtable->base() ? vtable->base()->traits()->getBindings() : nullptr;
    uint32_t baseCount = baseBindings ? baseBindings->methodCount() : 0;
    size += 8 * uint64_t(bindings->methodCount());
    for (uint32_t id = 0; id < bindings->methodCount(); ++id) {
        MethodInfo* method = bindings->method(id);
        if (method && !(id < baseCount && baseBindings->method(id) == method))
            size += methodSamplerSize(method);
    }
    return size;
}

} // namespace

ClassClosure::ClassClosure(VTable* classVTable) : ClassClosure(classVTable, nullptr) {}

ClassClosure::ClassClosure(VTable* classVTable, CreateInstanceProc proposed, bool armPrototypeFix)
    : VMObject(classVTable, nullptr)
{
    VTable* ivtable = classVTable->instanceVTable();
    if (!ivtable)
        return;
    CreateInstanceProc procedure = proposed ? proposed : ivtable->createInstance;
    if (!procedure)
        procedure = createPlainInstance;
    Traits* instance = ivtable->traits();
    Traits* base = instance ? instance->base() : nullptr;
    if (base && (base->flags() & Traits::kNativeInstanceFlagA) && base->pool() != instance->pool())
        procedure = [](ClassClosure* c) -> VMObject* { c->throwCantInstantiate(); };
    createInstance_ = procedure;
    if (armPrototypeFix)
        armTrampoline();
}

ClassClosure::~ClassClosure()
{
    gc::RCObject::clearSlot(&prototype_);
}

void ClassClosure::armTrampoline()
{
    if (VTable* ivtable = instanceVTable())
        ivtable->createInstance = prototypeTrampoline;
}

VMObject* ClassClosure::prototypeTrampoline(ClassClosure* classObject)
{
    if (!classObject->prototype_)
        classObject->setPrototype(classObject->toplevel()->objectPrototype());
    VTable* ivtable = classObject->instanceVTable();
    ivtable->createInstance = classObject->createInstance_;
    return classObject->createInstance_(classObject);
}

ClassClosure* ClassClosure::createGeneric(VTable* classVTable, ClassClosure* base)
{
    CreateInstanceProc proposed = base ? base->createInstance_ : nullptr;
    void* memory = allocate(classVTable->core()->collector(), sizeof(ClassClosure), classVTable->traits());
    ClassClosure* c = ::new (memory) ClassClosure(classVTable, proposed ? proposed : createPlainInstance);
    genericClassWord.store(c->classWord(), std::memory_order_relaxed);
    c->createDefaultPrototype();
    return c;
}

bool ClassClosure::constructsGenerically(const VMObject* object)
{
    return object->classWord() == genericClassWord.load(std::memory_order_relaxed);
}

VMObject* ClassClosure::createPlainInstance(ClassClosure* classObject)
{
    return VMObject::create(classObject->instanceVTable(), classObject->prototype_);
}

CreateClassProc ClassClosure::creatorOf(const Traits* classTraits)
{
    return classTraits->creator ? reinterpret_cast<CreateClassProc>(classTraits->creator) : createGeneric;
}

Traits* ClassClosure::instanceTraits() const
{
    VTable* ivtable = instanceVTable();
    return ivtable ? ivtable->traits() : nullptr;
}

void ClassClosure::setPrototype(VMObject* prototype)
{
    gc::GC::writeBarrierRC(collector(), this, &prototype_, prototype);
    if (!prototype)
        armTrampoline();
}

void ClassClosure::createDefaultPrototype()
{
    ClassClosure* objectClass = toplevel()->objectClass();
    setPrototype(objectClass ? objectClass->newPlainInstance() : nullptr);
}

void ClassClosure::setConstructorProperty()
{
    if (!prototype_)
        return;
    Atom name = core()->constant(CoreString::Constructor)->toAtom();
    prototype_->setAtomProperty(name, toAtom());
    prototype_->setAtomPropertyIsEnumerable(name, false);
}

VMObject* ClassClosure::newPlainInstance()
{
    return VMObject::create(instanceVTable(), prototype_);
}

VMObject* ClassClosure::newInstance()
{
    Atom argv[1] = {kNullObjectAtom};
    Atom result = construct(0, argv);
    if (atomKind(result) != kObjectTag || atomIsNull(result))
        throwCantInstantiate();
    return static_cast<VMObject*>(atomPointer(result));
}

Atom ClassClosure::constructWith(CreateInstanceProc create, int32_t argc, Atom* argv)
{
    VMObject* object = create(this);
    argv[0] = object->toAtom();
    if (MethodEnv* init = instanceVTable()->init())
        init->invoke(argc, argv);
    return object->toAtom();
}

Atom ClassClosure::construct(int32_t argc, Atom* argv)
{
    return constructWith(instanceVTable()->createInstance, argc, argv);
}

Atom ClassClosure::coerce(Atom value)
{
    Traits* instance = instanceTraits();
    if (!instance)
        return value;
    return toplevel()->coerce(value, instance);
}

Atom ClassClosure::call(int32_t argc, Atom* argv)
{
    if (argc != 1)
        toplevel()->throwArgumentError(1112, core()->intToString(argc));
    return coerce(argv[1]);
}

bool ClassClosure::isType(Atom value)
{
    return toplevel()->atomIsType(value, instanceTraits());
}

Atom ClassClosure::asType(Atom value)
{
    return isType(value) ? value : kNullObjectAtom;
}

uint64_t ClassClosure::bytesUsed()
{
    return VMObject::bytesUsed() + vtableSamplerSize(vtable());
}

String* ClassClosure::objectTypeText()
{
    VMCore* c = core();
    Traits* instance = instanceTraits();
    String* name = instance && instance->name() ? instance->name() : c->emptyString();
    return c->concatStrings(c->concatStrings(c->internConstantString("[class "), name), c->oneCharString(']'));
}

void ClassClosure::writeDebugText(TextWriter& writer)
{
    Traits* t = traits();
    if (t && t->name()) {
        t->writeName(writer);
        return;
    }
    writer.writeCString("CC{}@").writeHex(toAtom());
}

} // namespace vm
