#pragma once

#include "net/rtmfp/RtmfpList.h"
#include "net/rtmfp/RtmfpMinStdRandom.h"

#include <cstdint>

namespace net {

using RtmfpKeyTest = bool (*)(const void* a, const void* b);

// The ordering of a sorted set's keys; `less` may order by a hash only, `equal` then tells apart
// keys of one hash.
class RtmfpComparator : public RtmfpObject {
public:
    RtmfpComparator(RtmfpKeyTest less, RtmfpKeyTest equal) : less_(less), equal_(equal) {}
    virtual bool less(const void* a, const void* b) const { return less_(a, b); }
    virtual bool equal(const void* a, const void* b) const { return equal_(a, b); }

private:
    RtmfpKeyTest less_;
    RtmfpKeyTest equal_;
};

// Comparator pairs for sets keyed by buffer contents (by hash, told apart by equality) and by
// identity.
bool rtmfpBufferLessByHash(const void* a, const void* b);
bool rtmfpBufferEqual(const void* a, const void* b);
bool rtmfpPointerLess(const void* a, const void* b);
bool rtmfpPointerEqual(const void* a, const void* b);

// A skip list of items ordered by their keys, promotion probability one third, 20 levels.
class RtmfpSortedSet : public RtmfpObject {
public:
    using VisitFunction = bool (*)(void* item, void* userData);

    // A null test or a failed allocation aborts. The replace flag makes an insertion with an
    // equal key replace the item found instead of adding a duplicate.
    RtmfpSortedSet(RtmfpKeyTest less, RtmfpKeyTest equal, RtmfpItemFunction retainItem,
                   RtmfpItemFunction releaseItem, bool replace = true);
    RtmfpSortedSet(RtmfpComparator* comparator, bool retainComparator, RtmfpItemFunction retainItem,
                   RtmfpItemFunction releaseItem, bool replace = true);
    ~RtmfpSortedSet() override;

    virtual const void* keyOf(const void* item) const { return item; }

    bool insert(void* item) { return insertWithKey(keyOf(item), item); }
    bool insertWithKey(const void* key, void* item);
    void* find(const void* key) const;
    bool contains(const void* key) const { return find(key) != nullptr; }
    bool remove(const void* key);
    bool removeItem(const void* item);
    void* first() const;
    bool removeFirst();
    int32_t count() const { return count_; }
    void clear();

    void forEach(VisitFunction visit, void* userData) const;
    void forEachSafe(VisitFunction visit, void* userData);
    bool insertAll(const RtmfpSortedSet* other);
    bool insertList(const RtmfpList* list);
    bool copyToList(RtmfpList* list) const;

    int32_t topLevel() const { return topLevel_; }

private:
    struct Node;
    static constexpr int MaxLevel = 19;

    static Node* allocateNode(int level);
    Node* search(const void* key, const void* exactItem, Node** path, bool* steppedOverEqual) const;
    bool removeNode(const void* key, const void* exactItem);
    int drawLevel();

    RtmfpComparator* comparator_;
    bool ownsComparator_;
    bool replace_;
    RtmfpItemFunction retainItem_;
    RtmfpItemFunction releaseItem_;
    int32_t count_ = 0;
    int32_t topLevel_ = 0;
    Node* header_;
    RtmfpMinStdRandom random_;
};

// A map entry: a retained key object and a retained value.
class RtmfpMapEntry : public RtmfpObject {
public:
    RtmfpMapEntry(RtmfpObject* key, RtmfpObject* value) : key_(retain(key)), value_(retain(value)) {}
    ~RtmfpMapEntry() override
    {
        release(key_);
        release(value_);
    }
    RtmfpObject* key() const { return key_; }
    RtmfpObject* value() const { return value_; }

private:
    RtmfpObject* key_;
    RtmfpObject* value_;
};

// A sorted set of entries keyed by objects; putting an equal key replaces the entry.
class RtmfpSortedMap : public RtmfpSortedSet {
public:
    using VisitEntry = bool (*)(RtmfpObject* key, RtmfpObject* value, void* userData);

    RtmfpSortedMap(RtmfpKeyTest less, RtmfpKeyTest equal);
    const void* keyOf(const void* item) const override;
    virtual RtmfpMapEntry* makeEntry(RtmfpObject* key, RtmfpObject* value) { return new RtmfpMapEntry(key, value); }

    RtmfpObject* get(const RtmfpObject* key) const;
    bool put(RtmfpObject* key, RtmfpObject* value);
    bool remove(const RtmfpObject* key) { return RtmfpSortedSet::remove(key); }
    void forEach(VisitEntry visit, void* userData) const;
    void forEachSafe(VisitEntry visit, void* userData);
};

// An entry of an integer map: the key itself and a retained value.
class RtmfpIntMapEntry : public RtmfpObject {
public:
    RtmfpIntMapEntry(uint64_t key, RtmfpObject* value) : key_(key), value_(retain(value)) {}
    ~RtmfpIntMapEntry() override { release(value_); }
    const uint64_t* key() const { return &key_; }
    RtmfpObject* value() const { return value_; }

private:
    uint64_t key_;
    RtmfpObject* value_;
};

// A sorted map keyed by unsigned 64-bit integers.
class RtmfpIntMap : public RtmfpSortedSet {
public:
    using VisitEntry = bool (*)(uint64_t key, RtmfpObject* value, void* userData);

    RtmfpIntMap();
    const void* keyOf(const void* item) const override;
    virtual RtmfpIntMapEntry* makeIntEntry(uint64_t key, RtmfpObject* value) { return new RtmfpIntMapEntry(key, value); }

    RtmfpObject* get(uint64_t key) const;
    bool put(RtmfpObject* value, uint64_t key);
    bool remove(uint64_t key) { return RtmfpSortedSet::remove(&key); }
    void forEach(VisitEntry visit, void* userData) const;
    void forEachSafe(VisitEntry visit, void* userData);
};

} // namespace net
