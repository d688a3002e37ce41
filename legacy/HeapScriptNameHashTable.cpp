#include "legacy/HeapScriptNameHashTable.h"

#include <cstdlib>

#include "legacy/LegacyContext.h"
#include "legacy/StringRep16.h"

namespace legacy {

namespace {

const StringRep16* foldedKeyOf(const StringRep16* name)
{
    return name->foldedKey() ? name->foldedKey() : name;
}

}  // namespace

HeapScriptNameHashTable::HeapScriptNameHashTable(std::uint32_t size)
{
    std::uint32_t capacity = 2;
    while (capacity < size && capacity < kMaxCapacity)
        capacity *= 2;
    m_entries.resize(capacity);
}

std::uint32_t HeapScriptNameHashTable::probe(const StringRep16* key, bool caseSensitive) const
{
    const std::uint32_t mask = capacity() - 1;
    const StringRep16* folded = foldedKeyOf(key);
    std::uint32_t position = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(folded) >> 3) & mask;
    std::uint32_t step = 7;
    for (std::uint32_t probes = 0;; ++probes) {
        const Entry& entry = m_entries[position];
        if (entry.key == reinterpret_cast<std::uintptr_t>(key) || entry.key == 0)
            return position;
        if (!caseSensitive && entry.key > kDeletedKey && foldedKeyOf(reinterpret_cast<const StringRep16*>(entry.key)) == folded)
            return position;
        // After a full round the probe goes on entry by entry, which always reaches a free one.
        position = (position + (probes > mask ? 1 : step)) & mask;
        ++step;
    }
}

void HeapScriptNameHashTable::rebuild()
{
    std::vector<Entry> old = std::move(m_entries);
    std::size_t capacity = m_deleted < 5 ? old.size() * 2 : old.size();
    // A table this large is beyond what the player can hold.
    if (capacity > kMaxCapacity)
        std::abort();
    m_entries.assign(capacity, Entry());
    m_used = 0;
    m_deleted = 0;
    for (const Entry& entry : old) {
        if (entry.key <= kDeletedKey)
            continue;
        Entry& slot = m_entries[probe(reinterpret_cast<const StringRep16*>(entry.key), true)];
        ++m_used;
        slot = entry;
    }
}

void HeapScriptNameHashTable::insert(ScriptAtom name, void* value, bool caseSensitive)
{
    const StringRep16* key = LegacyContext::asText(name);
    if ((std::uint64_t{m_used} * 5 + 5) >= std::uint64_t{capacity()} * 4)
        rebuild();
    Entry& entry = m_entries[probe(key, caseSensitive)];
    if (entry.key == 0) {
        ++m_used;
        entry.key = reinterpret_cast<std::uintptr_t>(key);
    }
    entry.value = value;
}

void* HeapScriptNameHashTable::lookup(ScriptAtom name, bool caseSensitive) const
{
    const Entry& entry = m_entries[probe(LegacyContext::asText(name), caseSensitive)];
    return entry.key > kDeletedKey ? entry.value : nullptr;
}

bool HeapScriptNameHashTable::remove(ScriptAtom name, bool caseSensitive)
{
    Entry& entry = m_entries[probe(LegacyContext::asText(name), caseSensitive)];
    if (entry.key <= kDeletedKey)
        return false;
    entry.key = kDeletedKey;
    entry.value = nullptr;
    ++m_deleted;
    return true;
}

void HeapScriptNameHashTable::clear()
{
    for (Entry& entry : m_entries)
        entry = Entry();
    m_used = 0;
    m_deleted = 0;
}

}  // namespace legacy
