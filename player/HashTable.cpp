#include "player/HashTable.h"

#include <cstring>

#include "player/SystemMemory.h"

namespace player {

namespace {
constexpr std::int64_t kMaxBuckets = std::int64_t{1} << 29;
}

HashTable::HashTable(std::int32_t bucketCount)
{
    if (bucketCount > 0) {
        if (bucketCount >= kMaxBuckets)
            abortObjectTooLarge();
        m_buckets = static_cast<Bucket**>(systemAlloc(static_cast<std::size_t>(bucketCount) * sizeof(Bucket*), kZeroFill));
        m_bucketCount = bucketCount;
    }
}

HashTable::~HashTable()
{
    removeAll();
    freeBuckets(m_buckets);
}

HashTable::Bucket* HashTable::allocEntry()
{
    return static_cast<Bucket*>(systemAlloc(sizeof(Bucket), kZeroFill));
}

void HashTable::freeEntry(Bucket* entry)
{
    systemFree(entry);
}

HashTable::Bucket** HashTable::allocBuckets(std::int64_t count)
{
    if (count < 0 || count >= kMaxBuckets)
        abortObjectTooLarge();
    return static_cast<Bucket**>(systemAlloc(static_cast<std::size_t>(count) * sizeof(Bucket*)));
}

void HashTable::freeBuckets(Bucket** buckets)
{
    systemFree(buckets);
}

std::uint64_t HashTable::hashKey(const void* key) const
{
    return reinterpret_cast<std::uintptr_t>(key);
}

bool HashTable::keysEqual(const void* a, const void* b) const
{
    return a == b;
}

void HashTable::releaseEntry(void*, void*) {}

HashTable::Bucket** HashTable::chainFor(const void* key) const
{
    return &m_buckets[hashKey(key) % static_cast<std::uint64_t>(m_bucketCount)];
}

bool HashTable::insert(void* key, void* value)
{
    if (!m_buckets)
        return false;
    Bucket** chain = chainFor(key);
    Bucket* entry = *chain;
    while (entry && !keysEqual(entry->key, key))
        entry = entry->next;
    if (entry) {
        // What is stored again is not released: an owning table would free what it keeps.
        releaseEntry(entry->key == key ? nullptr : entry->key, entry->value == value ? nullptr : entry->value);
    } else {
        entry = allocEntry();
        if (!entry)
            return false;
        entry->next = *chain;
        *chain = entry;
        ++m_entryCount;
    }
    entry->key = key;
    entry->value = value;
    if (m_entryCount >= m_bucketCount / 2)
        rehash();
    return true;
}

void HashTable::rehash()
{
    std::int64_t newCount = 2 * static_cast<std::int64_t>(m_bucketCount);
    Bucket** newBuckets = allocBuckets(newCount);
    if (!newBuckets)
        return;
    std::memset(newBuckets, 0, static_cast<std::size_t>(newCount) * sizeof(Bucket*));
    for (std::int32_t i = 0; i < m_bucketCount; ++i) {
        for (Bucket* entry = m_buckets[i]; entry;) {
            Bucket* next = entry->next;
            Bucket** chain = &newBuckets[hashKey(entry->key) % static_cast<std::uint64_t>(newCount)];
            entry->next = *chain;
            *chain = entry;
            entry = next;
        }
    }
    freeBuckets(m_buckets);
    m_buckets = newBuckets;
    m_bucketCount = static_cast<std::int32_t>(newCount);
}

bool HashTable::lookup(void* key, void** value) const
{
    if (!m_buckets)
        return false;
    for (Bucket* entry = *chainFor(key); entry; entry = entry->next) {
        if (keysEqual(entry->key, key)) {
            if (value)
                *value = entry->value;
            return true;
        }
    }
    return false;
}

bool HashTable::remove(void* key)
{
    if (!m_buckets)
        return false;
    for (Bucket** link = chainFor(key); *link; link = &(*link)->next) {
        Bucket* entry = *link;
        if (keysEqual(entry->key, key)) {
            *link = entry->next;
            releaseEntry(entry->key, entry->value);
            freeEntry(entry);
            --m_entryCount;
            return true;
        }
    }
    return false;
}

void HashTable::removeAll()
{
    if (m_entryCount == 0)
        return;
    for (std::int32_t i = 0; i < m_bucketCount; ++i) {
        while (Bucket* entry = m_buckets[i]) {
            m_buckets[i] = entry->next;
            releaseEntry(entry->key, entry->value);
            freeEntry(entry);
        }
    }
    m_entryCount = 0;
}

void HashTable::forEach(ValueFunction function, void* user) const
{
    if (m_entryCount == 0)
        return;
    for (std::int32_t i = 0; i < m_bucketCount; ++i) {
        for (Bucket* entry = m_buckets[i]; entry; entry = entry->next)
            function(entry->value, user);
    }
}

void HashTable::forEachEntry(EntryFunction function, void* user) const
{
    if (m_entryCount == 0)
        return;
    for (std::int32_t i = 0; i < m_bucketCount; ++i) {
        for (Bucket* entry = m_buckets[i]; entry; entry = entry->next) {
            if (!function(entry->key, entry->value, user))
                return;
        }
    }
}

}  // namespace player
