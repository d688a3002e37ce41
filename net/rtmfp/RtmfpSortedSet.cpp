#include "net/rtmfp/RtmfpSortedSet.h"

#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpMemory.h"

#include <cstdlib>

namespace net {

struct RtmfpSortedSet::Node {
    void* item;
    Node* forward[1]; // one per level, allocated past the end
};

RtmfpSortedSet::Node* RtmfpSortedSet::allocateNode(int level)
{
    return static_cast<Node*>(rtmfpAllocateZeroed(16 + 8 * static_cast<size_t>(level)));
}

RtmfpSortedSet::RtmfpSortedSet(RtmfpKeyTest less, RtmfpKeyTest equal, RtmfpItemFunction retainItem,
                               RtmfpItemFunction releaseItem, bool replace)
    : RtmfpSortedSet((less && equal) ? new RtmfpComparator(less, equal) : nullptr, false, retainItem, releaseItem,
                     replace)
{
    ownsComparator_ = true;
}

RtmfpSortedSet::RtmfpSortedSet(RtmfpComparator* comparator, bool retainComparator, RtmfpItemFunction retainItem,
                               RtmfpItemFunction releaseItem, bool replace)
    : comparator_(comparator), ownsComparator_(retainComparator), replace_(replace),
      retainItem_(retainItem ? retainItem : rtmfpIgnoreItem), releaseItem_(releaseItem ? releaseItem : rtmfpIgnoreItem),
      header_(allocateNode(MaxLevel + 1))
{
    if (!comparator_ || !header_)
        std::abort();
    if (retainComparator)
        comparator_->retain();
}

RtmfpSortedSet::~RtmfpSortedSet()
{
    clear();
    rtmfpFree(header_);
    if (ownsComparator_)
        comparator_->release();
}

RtmfpSortedSet::Node* RtmfpSortedSet::search(const void* key, const void* exactItem, Node** path,
                                             bool* steppedOverEqual) const
{
    Node* x = header_;
    for (int level = topLevel_; level >= 0; --level) {
        while (x->forward[level] && comparator_->less(keyOf(x->forward[level]->item), key))
            x = x->forward[level];
        path[level] = x;
    }
    // Keys that order alike but are not equal (one hash) sit side by side: step over them.
    bool stepped = false;
    for (Node* n = x->forward[0]; n; n = n->forward[0]) {
        const void* nodeKey = keyOf(n->item);
        if (comparator_->less(key, nodeKey))
            break;
        if (exactItem ? n->item == exactItem : comparator_->equal(nodeKey, key)) {
            if (steppedOverEqual)
                *steppedOverEqual = stepped;
            return n;
        }
        stepped = true;
        path[0] = n;
    }
    if (steppedOverEqual)
        *steppedOverEqual = stepped;
    return nullptr;
}

int RtmfpSortedSet::drawLevel()
{
    int level = -1;
    uint32_t value;
    do {
        value = random_.nextRandom();
        ++level;
    } while (value < RtmfpMinStdRandom::randomMax / 3 && level < MaxLevel);
    return level;
}

bool RtmfpSortedSet::insertWithKey(const void* key, void* item)
{
    Node* path[MaxLevel + 1];
    for (Node*& p : path)
        p = header_;
    bool stepped = false;
    Node* found = search(key, nullptr, path, &stepped);
    if (found && replace_) {
        retainItem_(item);
        void* old = found->item;
        found->item = item;
        releaseItem_(old);
        return true;
    }
    int level = stepped ? 0 : drawLevel();
    if (level > topLevel_)
        level = topLevel_ + 1;
    Node* node = allocateNode(level);
    if (!node)
        return false;
    if (level > topLevel_)
        topLevel_ = level;
    retainItem_(item);
    node->item = item;
    for (int l = 0; l <= level; ++l) {
        node->forward[l] = path[l]->forward[l];
        path[l]->forward[l] = node;
    }
    ++count_;
    return true;
}

void* RtmfpSortedSet::find(const void* key) const
{
    Node* path[MaxLevel + 1];
    Node* found = search(key, nullptr, path, nullptr);
    return found ? found->item : nullptr;
}

bool RtmfpSortedSet::removeNode(const void* key, const void* exactItem)
{
    Node* path[MaxLevel + 1];
    Node* found = search(key, exactItem, path, nullptr);
    if (!found)
        return false;
    for (int level = 0; level <= topLevel_; ++level) {
        // Nodes of one ordering that the upper levels did not step over may precede it here.
        Node* p = path[level];
        while (p->forward[level] && p->forward[level] != found && !comparator_->less(key, keyOf(p->forward[level]->item)))
            p = p->forward[level];
        if (p->forward[level] == found)
            p->forward[level] = found->forward[level];
    }
    void* item = found->item;
    rtmfpFree(found);
    --count_;
    while (topLevel_ >= 1 && !header_->forward[topLevel_])
        --topLevel_;
    releaseItem_(item);
    return true;
}

bool RtmfpSortedSet::remove(const void* key) { return removeNode(key, nullptr); }

bool RtmfpSortedSet::removeItem(const void* item) { return item && removeNode(keyOf(item), item); }

void* RtmfpSortedSet::first() const { return header_->forward[0] ? header_->forward[0]->item : nullptr; }

bool RtmfpSortedSet::removeFirst()
{
    Node* node = header_->forward[0];
    return node && removeNode(keyOf(node->item), node->item);
}

void RtmfpSortedSet::clear()
{
    Node* node = header_->forward[0];
    for (int level = 0; level <= MaxLevel; ++level)
        header_->forward[level] = nullptr;
    count_ = 0;
    topLevel_ = 0;
    while (node) {
        Node* next = node->forward[0];
        void* item = node->item;
        rtmfpFree(node);
        releaseItem_(item);
        node = next;
    }
}

void RtmfpSortedSet::forEach(VisitFunction visit, void* userData) const
{
    for (Node* n = header_->forward[0]; n; n = n->forward[0]) {
        if (!visit(n->item, userData))
            return;
    }
}

void RtmfpSortedSet::forEachSafe(VisitFunction visit, void* userData)
{
    RtmfpList copy(retainItem_, releaseItem_);
    if (!copyToList(&copy))
        return;
    while (copy.count()) {
        int32_t handle = copy.next(0);
        void* item = copy.itemAt(handle);
        retainItem_(item);
        copy.remove(handle);
        bool more = visit(item, userData);
        releaseItem_(item);
        if (!more)
            return;
    }
}

bool RtmfpSortedSet::insertAll(const RtmfpSortedSet* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    for (Node* n = other->header_->forward[0]; n; n = n->forward[0]) {
        if (!insert(n->item))
            return false;
    }
    return true;
}

bool RtmfpSortedSet::insertList(const RtmfpList* list)
{
    if (!list)
        return false;
    for (int32_t h = list->next(0); h > 0; h = list->next(h)) {
        if (!insert(list->itemAt(h)))
            return false;
    }
    return true;
}

bool RtmfpSortedSet::copyToList(RtmfpList* list) const
{
    if (!list)
        return false;
    int32_t before = list->count();
    for (Node* n = header_->forward[0]; n; n = n->forward[0]) {
        if (list->append(n->item) < 0)
            break;
    }
    return list->count() - before == count_;
}

bool rtmfpBufferLessByHash(const void* a, const void* b)
{
    return static_cast<const RtmfpBuffer*>(a)->hash() < static_cast<const RtmfpBuffer*>(b)->hash();
}

bool rtmfpBufferEqual(const void* a, const void* b)
{
    return static_cast<const RtmfpBuffer*>(a)->equals(static_cast<const RtmfpBuffer*>(b));
}

bool rtmfpPointerLess(const void* a, const void* b)
{
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

bool rtmfpPointerEqual(const void* a, const void* b) { return a == b; }

RtmfpSortedMap::RtmfpSortedMap(RtmfpKeyTest less, RtmfpKeyTest equal)
    : RtmfpSortedSet(less, equal, rtmfpRetainItem, rtmfpReleaseItem, true)
{
}

const void* RtmfpSortedMap::keyOf(const void* item) const { return static_cast<const RtmfpMapEntry*>(item)->key(); }

RtmfpObject* RtmfpSortedMap::get(const RtmfpObject* key) const
{
    auto* entry = static_cast<RtmfpMapEntry*>(find(key));
    return entry ? entry->value() : nullptr;
}

bool RtmfpSortedMap::put(RtmfpObject* key, RtmfpObject* value)
{
    RtmfpMapEntry* entry = makeEntry(key, value);
    if (!entry)
        return false;
    bool inserted = insert(entry);
    entry->release();
    return inserted;
}

namespace {

struct EntryVisit {
    RtmfpSortedMap::VisitEntry visit;
    void* userData;
};

bool visitEntry(void* item, void* userData)
{
    auto* entry = static_cast<RtmfpMapEntry*>(item);
    auto* call = static_cast<EntryVisit*>(userData);
    return call->visit(entry->key(), entry->value(), call->userData);
}

struct IntEntryVisit {
    RtmfpIntMap::VisitEntry visit;
    void* userData;
};

bool visitIntEntry(void* item, void* userData)
{
    auto* entry = static_cast<RtmfpIntMapEntry*>(item);
    auto* call = static_cast<IntEntryVisit*>(userData);
    return call->visit(*entry->key(), entry->value(), call->userData);
}

bool intKeyLess(const void* a, const void* b)
{
    return *static_cast<const uint64_t*>(a) < *static_cast<const uint64_t*>(b);
}

bool intKeyEqual(const void* a, const void* b)
{
    return *static_cast<const uint64_t*>(a) == *static_cast<const uint64_t*>(b);
}

} // namespace

void RtmfpSortedMap::forEach(VisitEntry visit, void* userData) const
{
    EntryVisit call{visit, userData};
    RtmfpSortedSet::forEach(visitEntry, &call);
}

void RtmfpSortedMap::forEachSafe(VisitEntry visit, void* userData)
{
    EntryVisit call{visit, userData};
    RtmfpSortedSet::forEachSafe(visitEntry, &call);
}

RtmfpIntMap::RtmfpIntMap() : RtmfpSortedSet(intKeyLess, intKeyEqual, rtmfpRetainItem, rtmfpReleaseItem, true) {}

const void* RtmfpIntMap::keyOf(const void* item) const { return static_cast<const RtmfpIntMapEntry*>(item)->key(); }

RtmfpObject* RtmfpIntMap::get(uint64_t key) const
{
    auto* entry = static_cast<RtmfpIntMapEntry*>(find(&key));
    return entry ? entry->value() : nullptr;
}

bool RtmfpIntMap::put(RtmfpObject* value, uint64_t key)
{
    RtmfpIntMapEntry* entry = makeIntEntry(key, value);
    if (!entry)
        return false;
    bool inserted = insert(entry);
    entry->release();
    return inserted;
}

void RtmfpIntMap::forEach(VisitEntry visit, void* userData) const
{
    IntEntryVisit call{visit, userData};
    RtmfpSortedSet::forEach(visitIntEntry, &call);
}

void RtmfpIntMap::forEachSafe(VisitEntry visit, void* userData)
{
    IntEntryVisit call{visit, userData};
    RtmfpSortedSet::forEachSafe(visitIntEntry, &call);
}

} // namespace net
