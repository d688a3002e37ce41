#pragma once

#include <cstdint>
#include <vector>

#include "legacy/ScriptAtom.h"

namespace legacy {

class StringRep16;

// A table keyed by interned names, hashed by their folded keys so that content of version 6 and
// lower can match names without case. Values belong to the table's user.
class HeapScriptNameHashTable {
public:
    static constexpr std::uint32_t kMaxCapacity = 268435456;

    explicit HeapScriptNameHashTable(std::uint32_t size);

    std::uint32_t capacity() const { return static_cast<std::uint32_t>(m_entries.size()); }
    std::uint32_t used() const { return m_used; }
    std::uint32_t deleted() const { return m_deleted; }

    // `caseSensitive`: the running movie has version 7 or later, and names match only themselves.
    void insert(ScriptAtom name, void* value, bool caseSensitive);
    void* lookup(ScriptAtom name, bool caseSensitive) const;
    bool remove(ScriptAtom name, bool caseSensitive);
    void clear();
    // Calls `visit` with each value in bucket order.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.key > kDeletedKey)
                visit(entry.value);
        }
    }

private:
    static constexpr std::uintptr_t kDeletedKey = 1;
    struct Entry {
        std::uintptr_t key = 0;
        void* value = nullptr;
    };

    std::uint32_t probe(const StringRep16* key, bool caseSensitive) const;
    void rebuild();

    std::vector<Entry> m_entries;
    std::uint32_t m_used = 0;
    std::uint32_t m_deleted = 0;
};

}  // namespace legacy
