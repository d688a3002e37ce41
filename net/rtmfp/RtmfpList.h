#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstdint>

namespace net {

using RtmfpItemFunction = void (*)(void* item);

// Retain and release of transport objects, for containers that own their items.
void rtmfpRetainItem(void* item);
void rtmfpReleaseItem(void* item);
void rtmfpIgnoreItem(void* item);

// An array-backed doubly linked list whose integer handles stay valid until their item is
// removed. Cell 0 heads the item chain, cell 1 the free chain; items live in cells 2 and up.
class RtmfpList : public RtmfpObject {
public:
    // Null functions do nothing.
    RtmfpList(RtmfpItemFunction retainItem, RtmfpItemFunction releaseItem);
    ~RtmfpList() override;

    // Inserts after (or before) the cell `handle`, 0 being the head; answers the new handle or -1.
    virtual int32_t insert(void* item, int32_t handle, bool after);
    virtual bool remove(int32_t handle);

    int32_t append(void* item) { return insert(item, 0, false); }
    int32_t prepend(void* item) { return insert(item, 0, true); }
    bool removeFirst() { return count_ && remove(next(0)); }
    bool removeLast() { return count_ && remove(previous(0)); }

    void* first() const { return itemAt(next(0)); }
    void* last() const { return itemAt(previous(0)); }
    int32_t next(int32_t handle) const;
    int32_t previous(int32_t handle) const;
    void* itemAt(int32_t handle) const;
    int32_t count() const { return count_; }
    bool isValidHandle(int32_t handle) const;
    int32_t indexOf(const void* item) const;

    bool moveToFront(int32_t handle);
    bool moveToBack(int32_t handle);
    bool rotateToBack(int32_t handle);
    bool appendAll(const RtmfpList* other);
    void clear();

    int32_t capacity() const { return capacity_; }

private:
    struct Cell {
        int32_t next;
        int32_t previous;
        void* item;
        uint8_t flags;
    };
    static constexpr uint8_t FreeCell = 1;
    static constexpr int32_t InsideCells = 4;

    bool inUse(int32_t handle) const;
    int32_t takeFreeCell();
    void unlink(int32_t handle);
    void linkAfter(int32_t handle, int32_t anchor);

    int32_t capacity_ = InsideCells;
    int32_t initialised_ = InsideCells;
    int32_t count_ = 0;
    RtmfpItemFunction retainItem_;
    RtmfpItemFunction releaseItem_;
    Cell* cells_;
    Cell inside_[InsideCells];
};

// Drops the references it was given when it goes out of scope, whatever path leaves it.
class RtmfpReleasePool : public RtmfpList {
public:
    RtmfpReleasePool() : RtmfpList(nullptr, rtmfpReleaseItem) {}
    void add(RtmfpObject* object)
    {
        if (object)
            append(object);
    }
};

// A list that keeps the total of its items' sizes.
class RtmfpSumList : public RtmfpList {
public:
    using SizeFunction = int32_t (*)(void* item);
    RtmfpSumList(RtmfpItemFunction retainItem, RtmfpItemFunction releaseItem, SizeFunction size)
        : RtmfpList(retainItem, releaseItem), size_(size)
    {
    }

    int32_t insert(void* item, int32_t handle, bool after) override;
    bool remove(int32_t handle) override;
    int32_t total() const { return total_; }

private:
    int32_t total_ = 0;
    SizeFunction size_;
};

} // namespace net
