#pragma once

#include "vm/core/Atom.h"
#include "vm/exec/DirectCall.h"
#include "vm/objects/ValueCallCache.h"

#include <cstdint>

namespace vm {

class Traits;

// What one property or call site of compiled code learnt from the last object it resolved a name
// on: how objects of that type reach the name (a slot, an accessor, a method, or an entry of their
// own dynamic table). The entry is keyed by the type's cache key, which no other type ever gets, so
// a site that meets another type (a subclass, an unrelated object) resolves the name again, and an
// entry of a collected type never matches. A dynamic property is found again at its table position,
// whose key is checked on every use: a deleted, moved or rehashed entry fails the check. Sites keep
// their caches thread_local, so cores running on different threads never share one:
//
//     static thread_local PropertyCache cache;
//     Atom x = aotGetPropertyCached(&frame, &cache, name, receiver);
struct PropertyCache {
    // kArrayPush: a method that is Array's own push, called on an Array without the native call.
    // kPrototypePush: an Array of the class itself without dynamic properties of its own, whose
    // prototype holds a function of Array's own prototype push, which the site does in its stead.
    // kStringLength: the length of a String value, which String's own getter answers (the class is final).
    enum Kind : uint8_t { kEmpty, kSlot, kAccessor, kMethod, kDynamic, kArrayPush, kPrototypePush, kStringLength };

    uint64_t traitsKey = 0;
    // kSlot: the slot's declared type; kDynamic, kPrototypePush: the table key.
    Traits* slotType = nullptr;
    Atom key = 0;
    // kSlot: the slot's position word (offset and kind); kAccessor, kMethod, kArrayPush: the dispatch id
    // (a setter's is one more); kDynamic: the entry's word position in the table; kPrototypePush:
    // that of the prototype's table.
    uint32_t position = 0;
    // kDynamic: where the table sits in the object, and the C++ class word of the plain objects
    // whose tables may be read by position; kPrototypePush: the prototype's class word.
    uint32_t tableOffset = 0;
    uintptr_t classWord = 0;
    Kind kind = kEmpty;
    // kPrototypePush: the C++ class word of the function found and the cache key of its method.
    uintptr_t functionWord = 0;
    uint64_t methodKey = 0;
};

// Call and construct sites keep what they learn about entering bodies in caches of their own: every
// compiled accessor holds a PropertyCache per thread, and a thread's static storage must fit the
// small stacks some libraries give the threads they start.

// A call site's cache: besides what the lookup learnt, how to enter the body of the function a slot
// or a dynamic entry held when the site called it last.
struct CallSiteCache : PropertyCache {
    ValueCallCache call;
};

// A construct site's cache: besides the slot that holds the constructor, the instance type of the
// class it made last (by cache key), the C++ class word of that class object, and how to enter that
// class's compiled initializer with the site's argument count, when it may (init.argc -1 otherwise).
struct ConstructSiteCache : PropertyCache {
    uint64_t instanceKey = 0;
    uintptr_t constructorWord = 0;
    DirectCall init;
};

} // namespace vm
