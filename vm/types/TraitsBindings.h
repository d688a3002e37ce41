#pragma once

#include "vm/abc/BoundedCache.h"

#include <cstdint>

namespace vm {

class MethodInfo;
class NameTable;
class Namespace;
class NamespaceSet;
class String;
class Traits;
struct Multiname;

// The name table of one type: for every name it declares or inherits, a
// binding word ((id << 3) | kind), and with records the type and position of
// each slot and the MethodInfo of each dispatch id. Derived data, rebuilt
// from the block on demand and held only by the core's bindings cache.
class TraitsBindings : public CacheItem {
public:
    enum BindingKind : uint32_t { kNone = 0, kMethod = 1, kVar = 2, kConst = 3, kGet = 5, kSet = 6, kGetSet = 7 };
    static constexpr intptr_t kAmbiguous = -1;
    // Slot storage kinds, the low bits of a slot's position word.
    enum SlotKind : uint32_t { kAtomSlot, kStringSlot, kNamespaceSlot, kObjectSlot, kIntSlot, kUintSlot,
                               kBooleanSlot, kNumberSlot };

    struct SlotRecord {
        Traits* type;
        uint32_t position;
        uint32_t offset() const { return (position >> 4) << 2; }
        SlotKind slotKind() const { return SlotKind(position & 0xF); }
    };

    static TraitsBindings* create(Traits* owner, TraitsBindings* base, NameTable* table, uint32_t slotCount,
                                  uint32_t methodCount, bool withRecords);

    static intptr_t makeBinding(uint32_t id, BindingKind kind) { return intptr_t((uint64_t(id) << 3) | kind); }
    static BindingKind kindOf(intptr_t binding) { return BindingKind(binding & 7); }
    static uint32_t idOf(intptr_t binding) { return uint32_t(uint64_t(binding) >> 3); }
    static SlotKind slotKindFor(const Traits* type);

    intptr_t findBinding(const String* name, const Namespace* ns) const;
    intptr_t findBindingInSet(const String* name, const NamespaceSet* set) const;
    intptr_t findByName(const String* name) const;
    intptr_t findBindingAndDeclarer(const Multiname& name, Traits*& declarer) const;

    Traits* owner() const { return owner_; }
    TraitsBindings* base() const { return base_; }
    NameTable* table() const { return table_; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t methodCount() const { return methodCount_; }
    bool hasRecords() const { return hasRecords_; }
    SlotRecord& slot(uint32_t i) { return slotRecords()[i]; }
    const SlotRecord& slot(uint32_t i) const { return slotRecords()[i]; }
    MethodInfo* method(uint32_t i) const { return methodRecords()[i]; }
    void setMethod(uint32_t i, MethodInfo* method);
    void setSlotType(uint32_t i, Traits* type);

private:
    TraitsBindings(Traits* owner, uint32_t slotCount, uint32_t methodCount, bool withRecords)
        : owner_(owner), slotCount_(slotCount), methodCount_(methodCount), hasRecords_(withRecords)
    {
    }
    SlotRecord* slotRecords() const
    {
        return reinterpret_cast<SlotRecord*>(reinterpret_cast<uintptr_t>(this) + sizeof(TraitsBindings));
    }
    MethodInfo** methodRecords() const { return reinterpret_cast<MethodInfo**>(slotRecords() + slotCount_); }

    Traits* owner_;
    TraitsBindings* base_ = nullptr;
    NameTable* table_ = nullptr;
    uint32_t slotCount_;
    uint32_t methodCount_;
    bool hasRecords_;
};

} // namespace vm
