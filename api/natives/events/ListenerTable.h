#pragma once

#include "vm/core/GCList.h"
#include "vm/core/RCList.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>
#include <vector>

namespace player {
class SecurityContext;
}

namespace vm {
class String;
}

namespace api {

class ListenerList;

// The listener lists of one priority, by interned event type.
class PriorityBucket final : public gc::GCFinalizedObject {
public:
    static PriorityBucket* create(gc::GC* collector, int32_t priority);

    int32_t priority() const { return priority_; }
    ListenerList* find(vm::String* type) const;
    void put(vm::String* type, ListenerList* list);
    uint32_t typeCount() const { return lists_.length(); }
    vm::String* typeAt(uint32_t index) const { return types_.get(index); }
    ListenerList* listAt(uint32_t index) const { return lists_.get(index); }

private:
    PriorityBucket(gc::GC* collector, int32_t priority) : priority_(priority), types_(collector, 4), lists_(collector, 4) {}

    int32_t priority_;
    vm::RCList<vm::String> types_;
    vm::GCList<ListenerList> lists_;
};

// Buckets in strictly increasing priority; a bucket, once made, lives as long as its table.
class PriorityList final : public gc::GCFinalizedObject {
public:
    static PriorityList* create(gc::GC* collector);

    uint32_t length() const { return buckets_.length(); }
    PriorityBucket* at(uint32_t index) const { return buckets_.get(index); }
    PriorityBucket* find(int32_t priority) const;
    PriorityBucket* findOrInsert(int32_t priority);

private:
    explicit PriorityList(gc::GC* collector) : buckets_(collector, 1) {}

    vm::GCList<PriorityBucket> buckets_;
};

// A dispatcher's registrations: a priority list per phase and the counts of the types the engine
// broadcasts, so that a dispatcher joins a broadcast list on its first listener and leaves it on
// its last.
class ListenerTable final : public gc::GCFinalizedObject {
public:
    enum Counted : int32_t {
        kEnterFrame,
        kFrameConstructed,
        kExitFrame,
        kActivate,
        kDeactivate,
        kThrottle,
        kFrameLabel,
        kCountedTypes
    };

    static ListenerTable* create(gc::GC* collector);

    PriorityList* list(bool useCapture) const { return useCapture ? capture_ : bubble_; }
    PriorityList* ensureList(bool useCapture);

    int32_t touchCount = 0;
    int32_t gestureCount = 0;
    int32_t counts[kCountedTypes] = {};
    // The dispatcher's "render" listeners: the first makes it a render listener of its stage.
    int32_t renderCount = 0;

private:
    ListenerTable() = default;

    PriorityList* capture_ = nullptr;
    PriorityList* bubble_ = nullptr;
};

} // namespace api
