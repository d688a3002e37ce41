#pragma once

#include <cstdint>

namespace player {

// Chained hash table of pointer-sized keys and values. Key behaviour and memory are virtual, so
// one class serves pointer and integer keys and, derived, C-string keys. A table made with 0
// buckets refuses every insertion and finds nothing.
class HashTable {
public:
    struct Bucket {
        Bucket* next;
        void* key;
        void* value;
    };
    using ValueFunction = void (*)(void* value, void* user);
    using EntryFunction = bool (*)(void* key, void* value, void* user);

    explicit HashTable(std::int32_t bucketCount);
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    virtual ~HashTable();

    bool insert(void* key, void* value);
    bool lookup(void* key, void** value) const;
    bool remove(void* key);
    void removeAll();
    void forEach(ValueFunction function, void* user) const;
    void forEachEntry(EntryFunction function, void* user) const;

    std::int32_t entryCount() const { return m_entryCount; }
    std::int32_t bucketCount() const { return m_bucketCount; }

protected:
    virtual Bucket* allocEntry();
    virtual void freeEntry(Bucket* entry);
    virtual Bucket** allocBuckets(std::int64_t count);
    virtual void freeBuckets(Bucket** buckets);
    virtual std::uint64_t hashKey(const void* key) const;
    virtual bool keysEqual(const void* a, const void* b) const;
    // Releases what an entry held; null stands for nothing to release.
    virtual void releaseEntry(void* key, void* value);

private:
    Bucket** chainFor(const void* key) const;
    void rehash();

    Bucket** m_buckets = nullptr;
    std::int32_t m_entryCount = 0;
    std::int32_t m_bucketCount = 0;
};

}  // namespace player
