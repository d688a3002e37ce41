#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class Namespace;
class NamespaceSet;
class String;
struct Multiname;

// Maps qualified names (name String, Namespace) to a value, with lookups by
// exact pair, by name alone and by multiname. A public name is also found
// through any namespace of the same URI whose API version is at least the
// lowest version it was registered with. The three kinds differ only in
// their values: binding words (plain), Traits or script MethodInfos.
class NameTable : public gc::GCFinalizedObject {
public:
    enum ValueKind : uint8_t { kBindings, kTraits, kScripts };
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);

    static NameTable* create(gc::GC* collector, ValueKind kind, int32_t capacityHint);
    ~NameTable() override;

    uintptr_t get(const String* name, const Namespace* ns) const;
    uintptr_t getByName(const String* name, Namespace** foundNs) const;
    uintptr_t getByMultiname(const Multiname& name, Namespace** foundNs) const;
    uintptr_t getBySet(const String* name, const NamespaceSet* set, Namespace** foundNs) const;
    void add(String* name, Namespace* ns, uintptr_t value);

    // 1-based enumeration of the non-empty entries; 0 starts and ends.
    int32_t nextIndex(int32_t index) const;
    String* nameAt(int32_t index) const;
    Namespace* namespaceAt(int32_t index) const;
    uintptr_t valueAt(int32_t index) const;

    int32_t count() const { return count_; }
    int32_t capacity() const { return capacity_; }
    ValueKind kind() const { return kind_; }

private:
    struct Entry {
        String* name;
        Namespace* ns;
        uintptr_t value;
        uintptr_t versionWord;
    };
    static constexpr uintptr_t kSeveralNamespaces = 1;
    static constexpr int32_t kNoVersion = 51;

    NameTable(ValueKind kind, int32_t capacity) : capacity_(capacity), kind_(kind) {}
    void* allocateStorage(int32_t capacity);
    Entry* entries() const { return storage_ ? reinterpret_cast<Entry*>(static_cast<char*>(storage_) + 16) : nullptr; }
    int32_t startIndex(const String* name) const;
    static bool entryMatches(const Entry& entry, const String* name, const Namespace* ns);
    void grow();
    void storeValue(Entry& entry, uintptr_t value);

    // A collected object: a 16-byte header, then the entries.
    void* storage_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_;
    ValueKind kind_;
};

} // namespace vm
