#pragma once

#include "gc/GCFinalizedObject.h"

namespace vm {

// A collected object that a BoundedCache can hold: its second word is the
// cache link.
class CacheItem : public gc::GCFinalizedObject {
public:
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    CacheItem* cacheLink = nullptr;
};

} // namespace vm
