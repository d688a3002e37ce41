#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace gc {
class GCWeakRef;
}

namespace player {
class SecurityContext;
}

namespace vm {
class MethodEnv;
class Toplevel;
class VMObject;
}

namespace api {

// A dispatcher's listener table, its lists and entries are reached only through the dispatcher,
// and die doing no more than dropping counts and freeing their own lists: their destructors may
// run after the collection's pause.
constexpr int kListenerStorageFlags = gc::GC::kContainsPointers | gc::GC::kFinalizeLazily;

// One registration of a listener: the function (held strongly or weakly), the security context
// and the movie of the code that registered it.
class ListenerEntry final : public gc::GCFinalizedObject {
public:
    enum Tag : uint8_t { kFunction = 1, kClosure = 2, kWeakFunction = 7 };

    static ListenerEntry* create(gc::GC* collector, vm::VMObject* listener, bool weak, player::SecurityContext* security,
                                 display::ScriptPlayer* movie);
    ~ListenerEntry() override;

    Tag tag() const { return tag_; }
    player::SecurityContext* securityContext() const { return security_; }
    display::ScriptPlayer* movie() const { return movie_; }

    // The callable the entry stands for, or null once a weakly held function or receiver died.
    vm::VMObject* resolve(vm::Toplevel* toplevel) const;
    bool isDead() const;
    // Whether the entry stands for this listener value.
    bool matches(vm::VMObject* listener) const;
    // Equal for entries that match the same listener value; fixed when the entry is made.
    uint64_t identityHash() const { return hash_; }
    static uint64_t identityHashOf(vm::VMObject* listener);

private:
    ListenerEntry(Tag tag, player::SecurityContext* security, display::ScriptPlayer* movie)
        : tag_(tag), security_(security), movie_(movie)
    {
    }

    Tag tag_;
    // Tag 1 and a strong tag 2: the function or closure, counted.
    vm::VMObject* function_ = nullptr;
    // Tag 7: the function; a weak tag 2: the closure's receiver.
    gc::GCWeakRef* weak_ = nullptr;
    // A weak tag 2: the closure's method, rebound to its receiver while that lives.
    vm::MethodEnv* closureEnv_ = nullptr;
    player::SecurityContext* security_;
    display::ScriptPlayer* movie_;
    uint64_t hash_ = 0;
};

} // namespace api
