#include "api/natives/system/SamplesIterator.h"

#include "api/natives/system/NewObjectSampleObject.h"
#include "diagnostics/sampler/Sampler.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

constexpr int32_t kNewObjectSampleClassId = 710;

vm::VMObject* sampleObjectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value))
                                                                           : nullptr;
}

// The natives fill the sample classes' constants, which script cannot write.
void setSampleConstant(vm::VMObject* object, const char* name, vm::Atom value)
{
    const intptr_t binding = object->traits()->getBindings()->findByName(object->core()->internConstantString(name));
    const vm::TraitsBindings::BindingKind kind = vm::TraitsBindings::kindOf(binding);
    if (kind == vm::TraitsBindings::kVar || kind == vm::TraitsBindings::kConst)
        object->coerceAndSetSlot(vm::TraitsBindings::idOf(binding), value);
}

vm::VMObject* newSampleInstance(vm::Toplevel* toplevel, vm::VMObject* classFactory, const char* member)
{
    vm::VMObject* found = sampleObjectOf(toplevel->getPublicProperty(classFactory->toAtom(), toplevel->core()->internConstantString(member)));
    vm::ClassClosure* classObject = found ? found->asClassClosure() : nullptr;
    if (!classObject)
        return nullptr;
    vm::Atom argv[1] = {classObject->toAtom()};
    return sampleObjectOf(classObject->construct(0, argv));
}

vm::Atom sampleTextAtom(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullObjectAtom;
}

// The class a new object's sample names: the class whose instance vtable made it.
vm::ClassClosure* sampleClassOf(vm::Toplevel* toplevel, vm::VMObject* object)
{
    if (object->asClassClosure())
        return toplevel->classClass();
    if (object->isFunction())
        return toplevel->functionClass();
    if (object->traits() == toplevel->objectClass()->instanceTraits())
        return toplevel->objectClass();
    vm::MethodEnv* init = object->vtable() ? object->vtable()->init() : nullptr;
    vm::ScopeChain* scope = init ? init->scope() : nullptr;
    const int32_t entries = scope ? scope->size() : 0;
    if (entries == 1)
        return toplevel->classClass();
    if (entries > 1) {
        vm::VMObject* inner = sampleObjectOf(scope->scopeAt(entries - 1));
        if (inner && inner->asClassClosure())
            return inner->asClassClosure();
    }
    return toplevel->objectClass();
}

} // namespace

SamplesIterator::SamplesIterator(vm::VTable* vtable, vm::VMObject* delegate, diag::Sampler* sampler, vm::VMObject* classFactory)
    : vm::VMObject(vtable, delegate), sampler_(sampler), generation_(sampler->generation()), cursor_(sampler->firstSample()),
      left_(sampler->sampleCount())
{
    gc::GC::writeBarrierRC(collector(), this, &classFactory_, classFactory);
}

SamplesIterator::~SamplesIterator()
{
    gc::RCObject::clearSlot(&classFactory_);
}

SamplesIterator* SamplesIterator::create(vm::Toplevel* toplevel, diag::Sampler* sampler, vm::VMObject* classFactory)
{
    vm::ClassClosure* object = toplevel->objectClass();
    vm::VTable* vtable = object->instanceVTable();
    void* memory = VMObject::allocate(toplevel->core()->collector(), sizeof(SamplesIterator), vtable->traits());
    return ::new (memory) SamplesIterator(vtable, object->prototype(), sampler, classFactory);
}

bool SamplesIterator::bufferUnchanged() const
{
    const auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    return core->sampler == sampler_ && core->vmSampler() == sampler_ && sampler_->generation() == generation_ &&
           sampler_->firstSample();
}

int32_t SamplesIterator::nextNameIndex(int32_t index)
{
    if (left_ > 0 && bufferUnchanged())
        return index + 1;
    left_ = 0;
    return 0;
}

// For-in over samples has nothing to name.
vm::Atom SamplesIterator::nextName(int32_t)
{
    left_ = 0;
    return vm::kUndefinedAtom;
}

vm::Atom SamplesIterator::nextValue(int32_t)
{
    if (left_ == 0 || !bufferUnchanged())
        return vm::kUndefinedAtom;
    --left_;
    const vm::Atom sample = build(cursor_);
    if (sample == vm::kUndefinedAtom)
        left_ = 0;
    return sample;
}

vm::Atom SamplesIterator::build(const uint8_t*& cursor)
{
    diag::Sampler::Sample record;
    diag::Sampler::readSample(cursor, record);
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    const char* member = nullptr;
    switch (record.kind) {
    case diag::Sampler::kStackSample: member = "SampleClass"; break;
    case diag::Sampler::kAllocation:
    case diag::Sampler::kTypedAllocation: member = "NewObjectSampleClass"; break;
    case diag::Sampler::kDeallocation: member = "DeleteObjectSampleClass"; break;
    default: return vm::kUndefinedAtom;
    }
    vm::VMObject* sample = newSampleInstance(toplevel, classFactory_, member);
    if (!sample)
        return vm::kUndefinedAtom;
    setSampleConstant(sample, "time", core->doubleToAtom(double(record.time)));
    if (record.kind != diag::Sampler::kStackSample)
        setSampleConstant(sample, "id", core->doubleToAtom(double(record.id)));
    if (record.kind == diag::Sampler::kDeallocation) {
        setSampleConstant(sample, "size", core->doubleToAtom(double(record.size)));
        return sample->toAtom();
    }
    if (record.depth > 0) {
        vm::ArrayObject* stack = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(record.depth);
        for (uint32_t i = 0; i < record.depth; ++i) {
            const diag::Sampler::Frame& frame = record.stack[i];
            vm::VMObject* stackFrame = newSampleInstance(toplevel, classFactory_, "StackFrameClass");
            if (!stackFrame)
                return vm::kUndefinedAtom;
            vm::String* name = frame.name;
            if (!name && frame.method)
                name = const_cast<vm::MethodInfo*>(frame.method)->getMethodName();
            setSampleConstant(stackFrame, "name", sampleTextAtom(name));
            setSampleConstant(stackFrame, "file", sampleTextAtom(frame.file));
            setSampleConstant(stackFrame, "line", core->uintToAtom(uint32_t(frame.line)));
            setSampleConstant(stackFrame, "scriptID", core->doubleToAtom(0));
            stack->setUintProperty(i, stackFrame->toAtom());
        }
        setSampleConstant(sample, "stack", stack->toAtom());
    }
    if (record.kind == diag::Sampler::kStackSample)
        return sample->toAtom();

    auto* playerToplevel = static_cast<player::PlayerToplevel*>(toplevel);
    if (sample->traits() != playerToplevel->playerClassTraits(kNewObjectSampleClassId))
        return sample->toAtom();
    auto* newObject = static_cast<NewObjectSampleObject*>(sample);
    newObject->setRecordedSize(record.size);
    if (!record.object || record.type == diag::Sampler::kTypeOfObject || record.type == diag::Sampler::kUntyped)
        return sample->toAtom();
    // A String or Namespace: its tag, and the toplevel whose class it is when one was known.
    const uint64_t tag = record.type & diag::Sampler::kTypeTagMask;
    if (tag == gc::AllocationProfiler::kStringType || tag == gc::AllocationProfiler::kNamespaceType) {
        auto* named = reinterpret_cast<vm::Toplevel*>(record.type & ~diag::Sampler::kTypeTagMask);
        vm::Toplevel* classes = named ? named : toplevel;
        const bool isString = tag == gc::AllocationProfiler::kStringType;
        void* value = const_cast<void*>(record.object);
        newObject->setObject(isString ? static_cast<vm::String*>(value)->toAtom() : static_cast<vm::Namespace*>(value)->toAtom());
        setSampleConstant(sample, "type", classes->getClass(isString ? vm::kClassString : vm::kClassNamespace)->toAtom());
        return sample->toAtom();
    }
    // A script object's type word is its vtable.
    auto* object = static_cast<vm::VMObject*>(const_cast<void*>(record.object));
    if (reinterpret_cast<uintptr_t>(object->vtable()) == record.type) {
        newObject->setObject(object->toAtom());
        setSampleConstant(sample, "type", sampleClassOf(toplevel, object)->toAtom());
    }
    return sample->toAtom();
}

} // namespace api
