#include "api/natives/system/NewObjectSampleObject.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"

namespace api {

NewObjectSampleObject::NewObjectSampleObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

void NewObjectSampleObject::setObject(vm::VMObject* object)
{
    gc::GC::writeBarrier(collector(), this, &object_, object ? collector()->weakRefFor(object) : nullptr);
}

vm::VMObject* NewObjectSampleObject::liveObject() const
{
    return object_ ? static_cast<vm::VMObject*>(object_->target()) : nullptr;
}

vm::Atom NewObjectSampleObject::get_object()
{
    vm::VMObject* object = liveObject();
    return object ? object->toAtom() : vm::kUndefinedAtom;
}

double NewObjectSampleObject::get_size()
{
    if (size_ != 0)
        return double(size_);
    vm::VMObject* object = liveObject();
    return object ? double(object->bytesUsed()) : 4;
}

} // namespace api
