#include "net/rtmfp/RtmfpList.h"

#include "net/rtmfp/RtmfpMemory.h"

#include <cstring>

namespace net {

void rtmfpRetainItem(void* item) { RtmfpObject::retain(static_cast<RtmfpObject*>(item)); }
void rtmfpReleaseItem(void* item) { RtmfpObject::release(static_cast<RtmfpObject*>(item)); }
void rtmfpIgnoreItem(void*) {}

RtmfpList::RtmfpList(RtmfpItemFunction retainItem, RtmfpItemFunction releaseItem)
    : retainItem_(retainItem ? retainItem : rtmfpIgnoreItem), releaseItem_(releaseItem ? releaseItem : rtmfpIgnoreItem),
      cells_(inside_)
{
    std::memset(inside_, 0, sizeof inside_);
    cells_[0] = {0, 0, nullptr, 0};
    // The free chain: 1 -> 2 -> 3 -> 1.
    cells_[1] = {2, 3, nullptr, FreeCell};
    cells_[2] = {3, 1, nullptr, FreeCell};
    cells_[3] = {1, 2, nullptr, FreeCell};
}

RtmfpList::~RtmfpList()
{
    clear();
    if (cells_ != inside_)
        rtmfpFree(cells_);
}

bool RtmfpList::inUse(int32_t handle) const
{
    return handle >= 2 && handle < initialised_ && !(cells_[handle].flags & FreeCell);
}

bool RtmfpList::isValidHandle(int32_t handle) const { return inUse(handle); }

void RtmfpList::unlink(int32_t handle)
{
    Cell& cell = cells_[handle];
    cells_[cell.previous].next = cell.next;
    cells_[cell.next].previous = cell.previous;
}

void RtmfpList::linkAfter(int32_t handle, int32_t anchor)
{
    Cell& cell = cells_[handle];
    cell.previous = anchor;
    cell.next = cells_[anchor].next;
    cells_[cell.next].previous = handle;
    cells_[anchor].next = handle;
}

int32_t RtmfpList::takeFreeCell()
{
    if (cells_[1].next == 1) {
        if (initialised_ == capacity_) {
            int32_t grown = capacity_ * 3 / 2 + 2;
            if (grown < 16)
                grown = 16;
            Cell* block;
            if (cells_ == inside_) {
                block = static_cast<Cell*>(rtmfpAllocateZeroed(sizeof(Cell) * grown));
                if (block)
                    std::memcpy(block, inside_, sizeof inside_);
            } else {
                block = static_cast<Cell*>(rtmfpResize(cells_, sizeof(Cell) * grown));
            }
            if (!block)
                return -1;
            cells_ = block;
            capacity_ = grown;
        }
        int32_t end = initialised_ + 16 < capacity_ ? initialised_ + 16 : capacity_;
        for (int32_t i = initialised_; i < end; ++i) {
            cells_[i] = {0, 0, nullptr, FreeCell};
            linkAfter(i, cells_[1].previous);
        }
        initialised_ = end;
    }
    int32_t handle = cells_[1].next;
    unlink(handle);
    return handle;
}

int32_t RtmfpList::insert(void* item, int32_t handle, bool after)
{
    if (handle != 0 && !inUse(handle))
        return -1;
    int32_t cell = takeFreeCell();
    if (cell < 0)
        return -1;
    cells_[cell].item = item;
    cells_[cell].flags = 0;
    linkAfter(cell, after ? handle : cells_[handle].previous);
    retainItem_(item);
    ++count_;
    return cell;
}

bool RtmfpList::remove(int32_t handle)
{
    if (!inUse(handle))
        return false;
    unlink(handle);
    Cell& cell = cells_[handle];
    void* item = cell.item;
    cell.item = nullptr;
    cell.flags = FreeCell;
    linkAfter(handle, cells_[1].previous);
    --count_;
    releaseItem_(item);
    return true;
}

int32_t RtmfpList::next(int32_t handle) const
{
    if (handle != 0 && !inUse(handle))
        return -1;
    return cells_[handle].next;
}

int32_t RtmfpList::previous(int32_t handle) const
{
    if (handle != 0 && !inUse(handle))
        return -1;
    return cells_[handle].previous;
}

void* RtmfpList::itemAt(int32_t handle) const { return inUse(handle) ? cells_[handle].item : nullptr; }

int32_t RtmfpList::indexOf(const void* item) const
{
    for (int32_t h = cells_[0].next; h != 0; h = cells_[h].next) {
        if (cells_[h].item == item)
            return h;
    }
    return -1;
}

bool RtmfpList::moveToFront(int32_t handle)
{
    if (handle == 0)
        return true;
    if (!inUse(handle))
        return false;
    unlink(handle);
    linkAfter(handle, 0);
    return true;
}

bool RtmfpList::moveToBack(int32_t handle)
{
    if (handle == 0)
        return true;
    if (!inUse(handle))
        return false;
    unlink(handle);
    linkAfter(handle, cells_[0].previous);
    return true;
}

bool RtmfpList::rotateToBack(int32_t handle)
{
    if (handle == 0)
        return true;
    if (!inUse(handle))
        return false;
    // Move the head so that it follows this cell: its successors then come first, in order.
    unlink(0);
    linkAfter(0, handle);
    return true;
}

bool RtmfpList::appendAll(const RtmfpList* other)
{
    if (!other)
        return false;
    for (int32_t h = other->cells_[0].next; h != 0; h = other->cells_[h].next) {
        if (append(other->cells_[h].item) < 0)
            return false;
    }
    return true;
}

void RtmfpList::clear()
{
    while (count_)
        removeFirst();
}

int32_t RtmfpSumList::insert(void* item, int32_t handle, bool after)
{
    int32_t cell = RtmfpList::insert(item, handle, after);
    if (cell >= 0)
        total_ += size_(item);
    return cell;
}

bool RtmfpSumList::remove(int32_t handle)
{
    if (!isValidHandle(handle))
        return false;
    total_ -= size_(itemAt(handle));
    return RtmfpList::remove(handle);
}

} // namespace net
