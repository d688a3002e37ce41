#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class ConditionObject;
class SharedCondition;

// The class object of skellan.concurrent.Condition. Instances start unbound;
// the script constructor's native ctor makes their shared mutex.
class ConditionClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 49;

    explicit ConditionClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    ConditionObject* newCondition();
    // Whether the calling core belongs to an isolate.
    bool isSupported();

    // The toplevel's one object for a shared condition, made and entered when
    // the core has none.
    static ConditionObject* objectFor(Toplevel* toplevel, SharedCondition* state);

private:
    static VMObject* createInstance(ClassClosure* classObject);
};

} // namespace vm
