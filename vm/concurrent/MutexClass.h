#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class MutexObject;
class SharedMutex;

// The class object of skellan.concurrent.Mutex. Instances start unbound;
// the script constructor's native ctor makes their shared mutex.
class MutexClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 48;

    explicit MutexClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    MutexObject* newMutex();
    // Whether the calling core belongs to an isolate.
    bool isSupported();

    // The toplevel's one object for a shared mutex, made and entered when
    // the core has none.
    static MutexObject* objectFor(Toplevel* toplevel, SharedMutex* state);

private:
    static VMObject* createInstance(ClassClosure* classObject);
};

} // namespace vm
