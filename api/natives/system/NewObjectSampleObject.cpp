#include "api/natives/system/NewObjectSampleObject.h"

#include "api/natives/system/SamplerScript.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

namespace api {

NewObjectSampleObject::NewObjectSampleObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

void NewObjectSampleObject::setObject(vm::Atom object)
{
    void* target = vm::atomPointer(object);
    objectTag_ = vm::atomKind(object);
    gc::GC::writeBarrier(collector(), this, &object_, target ? collector()->weakRefFor(target) : nullptr);
}

vm::Atom NewObjectSampleObject::liveObject() const
{
    void* target = object_ ? object_->target() : nullptr;
    return target ? reinterpret_cast<vm::Atom>(target) | objectTag_ : vm::kUndefinedAtom;
}

vm::Atom NewObjectSampleObject::get_object()
{
    return liveObject();
}

double NewObjectSampleObject::get_size()
{
    if (size_ != 0)
        return double(size_);
    const vm::Atom object = liveObject();
    return object == vm::kUndefinedAtom ? 4 : SamplerScript::sizeOf(object);
}

} // namespace api
