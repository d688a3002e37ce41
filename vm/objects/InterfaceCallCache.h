#pragma once

#include <cstdint>

namespace vm {

// What one interface call site of compiled code learnt: for the last two receiver types it met,
// keyed by the type's cache key as PropertyCache is, the dispatch id at which that type implements
// the site's interface method. Dispatch ids come from the type's bindings, so a hit reaches the
// receiver's own vtable entry (a subclass's override included) without searching its interface
// table. Sites keep their caches thread_local, one interface method per site:
//
//     static thread_local InterfaceCallCache cache;
//     MethodEnv* env = aotInterfaceMethodEnvCached(&frame, &cache, method, receiver);
struct InterfaceCallCache {
    struct Entry {
        uint64_t traitsKey = 0;
        uint32_t dispatchId = 0;
    };
    Entry recent;
    Entry older;
};

} // namespace vm
