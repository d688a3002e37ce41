#pragma once

#include "vm/concurrent/FixedHeapRef.h"
#include "vm/core/WeakRefList.h"

#include "gc/GCRoot.h"

#include <cstdint>
#include <vector>

namespace vm {

class ByteArray;
class Isolate;
class VMCore;
class VMObject;

// What a core keeps of its isolate: a counted reference to it and the map
// from shared native objects (by serial number) to the one script object
// each has in this core. The map holds its objects weakly; the link's own
// memory is a root so the list storage stays alive.
class IsolateLink : public gc::GCRoot {
public:
    IsolateLink(VMCore* core, Isolate* isolate);
    ~IsolateLink() override;

    // The isolate of a core, or null.
    static Isolate* isolateOf(VMCore* core);

    Isolate* isolate() const { return isolate_.get(); }
    VMObject* sharedObjectFor(uint64_t serial);
    // Enters the pair unless the serial has a live object already; answers
    // the object that stands for the serial.
    VMObject* enterSharedObject(uint64_t serial, VMObject* object);

    // The core's byte arrays that are domain memory somewhere, so that a
    // length change of shared storage reaches every isolate's domains.
    static void rememberSubscribedArray(VMCore* core, ByteArray* array);
    static void forgetSubscribedArray(VMCore* core, ByteArray* array);
    // From a safepoint task: every remembered array tells its subscribers.
    void refreshDomainMemory();

private:
    void dropDeadEntries();

    FixedHeapRef<Isolate> isolate_;
    std::vector<uint64_t> serials_;
    WeakRefList<VMObject> objects_;
    std::vector<ByteArray*> subscribedArrays_;
};

} // namespace vm
