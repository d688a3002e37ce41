#pragma once

#include "vm/core/GCList.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace vm {
class VMObject;
}

namespace api {

class ListenerEntry;

// The listeners of one type at one priority, in registration order. From 50 entries a
// membership hash answers whether a listener is already registered without a scan.
class ListenerList final : public gc::GCFinalizedObject {
public:
    static constexpr uint32_t kHashThreshold = 50;

    static ListenerList* create(gc::GC* collector, uint32_t capacity = 1);
    ~ListenerList() override;

    uint32_t length() const { return entries_.length(); }
    ListenerEntry* at(uint32_t index) const { return entries_.get(index); }
    bool hasMembershipHash() const { return hash_ != nullptr; }

    void append(ListenerEntry* entry);
    void removeAt(uint32_t index);
    // The index of the first entry standing for the listener, or -1.
    int32_t find(vm::VMObject* listener) const;
    // Whether an entry matching the new one is registered (builds the hash once the list is large).
    bool containsMatch(vm::VMObject* listener);
    // Drops the entries whose weakly held functions died, once per collection.
    void purge(uint32_t collectionStamp);
    // A copy holding the same entries in the same order.
    ListenerList* snapshot() const;

private:
    using MembershipHash = std::unordered_multimap<uint64_t, ListenerEntry*>;

    explicit ListenerList(gc::GC* collector, uint32_t capacity) : entries_(collector, capacity) {}
    void buildHash();
    void unhash(ListenerEntry* entry);

    vm::GCList<ListenerEntry> entries_;
    // Non-owning: every entry in it is also in entries_.
    std::unique_ptr<MembershipHash> hash_;
    uint32_t purgeStamp_ = 0;
};

} // namespace api
