#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class ClassClosure;
class MethodEnv;
class MethodInfo;
class ScopeChain;
class Toplevel;
class Traits;
class VMCore;
class VMObject;
struct InterfaceDispatchThunk;

// Makes a bare instance of a class (no initializer run).
using CreateInstanceProc = VMObject* (*)(ClassClosure* classObject);

// A type made runnable in one Toplevel: one MethodEnv per dispatch id, the
// init method's environment, and the interface-dispatch slots.
class VTable : public gc::GCFinalizedObject {
public:
    static constexpr int32_t kInterfaceSlots = 7;

    // Room for the traits' dispatch ids, and for at least minMethods.
    static VTable* create(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t minMethods = 0);

    void link(ScopeChain* scope);
    MethodEnv* makeMethodEnv(MethodInfo* method, ScopeChain* scope);

    Toplevel* toplevel() const { return toplevel_; }
    VMCore* core() const;
    Traits* traits() const { return traits_; }
    VTable* base() const { return base_; }
    VTable* instanceVTable() const { return instanceVTable_; }
    void setInstanceVTable(VTable* vtable);
    MethodEnv* init() const { return init_; }
    void setInit(MethodEnv* env);
    bool isLinked() const { return linked_; }
    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* methodAt(uint32_t dispatchId) const { return dispatchId < methodCount_ ? methods()[dispatchId] : nullptr; }
    void setMethod(uint32_t dispatchId, MethodEnv* env);

    CreateInstanceProc createInstance = nullptr;

    // The environment implementing an interface method for objects of this
    // type. The slot of the key is resolved on first use; a key the type does
    // not implement raises ReferenceError 1070 instead of reaching an
    // unrelated method that shares the slot.
    MethodEnv* interfaceMethod(MethodInfo* key) { return methodAt(interfaceDispatchId(key)); }
    // The dispatch id of that environment, with the same error.
    uint32_t interfaceDispatchId(MethodInfo* key);
    static int32_t interfaceSlotOf(const MethodInfo* key, bool verifyOnly);

private:
    VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount);
    MethodEnv** methods() const
    {
        return reinterpret_cast<MethodEnv**>(reinterpret_cast<uintptr_t>(this) + sizeof(VTable));
    }
    bool resolveOwnSlot(int32_t slot);
    void resolveSlot(int32_t slot);

    Toplevel* toplevel_;
    MethodEnv* init_ = nullptr;
    VTable* base_;
    VTable* instanceVTable_ = nullptr;
    Traits* traits_;
    // 0: unresolved; a MethodEnv; or an InterfaceDispatchThunk with bit 0 set.
    uintptr_t interfaceSlots_[kInterfaceSlots] = {};
    uint32_t methodCount_;
    bool linked_ = false;
};

} // namespace vm
