#include "api/natives/media/MediaPromiseClass.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

namespace api {

MediaPromiseClass::MediaPromiseClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* MediaPromiseClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<MediaPromiseClass>(classVTable);
}

vm::VMObject* MediaPromiseClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<MediaPromiseObject>(classObject);
}

MediaPromiseObject::MediaPromiseObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

MediaPromiseObject::~MediaPromiseObject()
{
    gc::RCObject::clearSlot(&uri_);
    gc::RCObject::clearSlot(&mediaType_);
    gc::RCObject::clearSlot(&relativePath_);
    gc::RCObject::clearSlot(&mediaStream_);
}

void MediaPromiseObject::setFields(const std::string& uri, const std::string& mediaType, const std::string& relativePath)
{
    vm::VMCore* core = this->core();
    auto text = [&](const std::string& utf8) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size())); };
    gc::GC::writeBarrierRC(collector(), this, &uri_, text(uri));
    gc::GC::writeBarrierRC(collector(), this, &mediaType_, text(mediaType));
    gc::GC::writeBarrierRC(collector(), this, &relativePath_, text(relativePath));
}

void MediaPromiseObject::setMediaStream(vm::VMObject* stream)
{
    gc::GC::writeBarrierRC(collector(), this, &mediaStream_, stream);
}

} // namespace api
