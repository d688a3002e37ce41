#include "vm/concurrent/IsolateLink.h"

#include "vm/bytes/ByteArray.h"
#include "vm/concurrent/Isolate.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"

#include <algorithm>

namespace vm {

IsolateLink::IsolateLink(VMCore* core, Isolate* isolate)
    : gc::GCRoot(core->collector(), this, sizeof(IsolateLink)), isolate_(isolate), objects_(core->collector())
{
}

IsolateLink::~IsolateLink() = default;

Isolate* IsolateLink::isolateOf(VMCore* core)
{
    return core && core->isolateLink ? core->isolateLink->isolate() : nullptr;
}

void IsolateLink::dropDeadEntries()
{
    for (uint32_t i = objects_.length(); i-- > 0;) {
        if (!objects_.get(i)) {
            objects_.removeAt(i);
            serials_.erase(serials_.begin() + i);
        }
    }
}

VMObject* IsolateLink::sharedObjectFor(uint64_t serial)
{
    dropDeadEntries();
    for (uint32_t i = 0; i < objects_.length(); ++i)
        if (serials_[i] == serial)
            return objects_.get(i);
    return nullptr;
}

VMObject* IsolateLink::enterSharedObject(uint64_t serial, VMObject* object)
{
    if (VMObject* existing = sharedObjectFor(serial))
        return existing;
    serials_.push_back(serial);
    objects_.add(object);
    return object;
}

void IsolateLink::rememberSubscribedArray(VMCore* core, ByteArray* array)
{
    if (core->isolateLink)
        core->isolateLink->subscribedArrays_.push_back(array);
}

void IsolateLink::forgetSubscribedArray(VMCore* core, ByteArray* array)
{
    if (!core->isolateLink)
        return;
    auto& arrays = core->isolateLink->subscribedArrays_;
    arrays.erase(std::remove(arrays.begin(), arrays.end(), array), arrays.end());
}

void IsolateLink::refreshDomainMemory()
{
    for (ByteArray* array : subscribedArrays_)
        array->notifySubscribers();
}

} // namespace vm
