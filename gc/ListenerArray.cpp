#include "gc/ListenerArray.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"

#include <cstring>

namespace gc {

namespace {

constexpr uint32_t kGrowth = 4;

} // namespace

ListenerArray::~ListenerArray()
{
    platformFree(slots_);
}

bool ListenerArray::add(void* entry)
{
    if (hasHoles_ && activeIterations_ == 0)
        compact();
    if (hasHoles_) {
        for (uint32_t slot = 0; slot < used_; ++slot) {
            if (!slots_[slot]) {
                slots_[slot] = entry;
                ++live_;
                hasHoles_ = live_ < used_;
                return true;
            }
        }
    }
    if (used_ == capacity_) {
        uint64_t bytes = (uint64_t(capacity_) + kGrowth) * sizeof(void*);
        if (bytes > UINT32_MAX)
            GCHeap::abortObjectTooLarge();
        void** grown = static_cast<void**>(platformAlloc(size_t(bytes)));
        if (!grown)
            return false;
        if (slots_)
            std::memcpy(grown, slots_, used_ * sizeof(void*));
        platformFree(slots_);
        slots_ = grown;
        capacity_ += kGrowth;
    }
    slots_[used_++] = entry;
    ++live_;
    return true;
}

bool ListenerArray::remove(void* entry)
{
    for (uint32_t slot = 0; slot < used_; ++slot) {
        if (slots_[slot] != entry)
            continue;
        slots_[slot] = nullptr;
        --live_;
        if (slot + 1 == used_ && activeIterations_ == 0)
            --used_;
        else
            hasHoles_ = true;
        if (hasHoles_ && activeIterations_ == 0)
            compact();
        return true;
    }
    return false;
}

void ListenerArray::clear()
{
    used_ = live_ = cursor_ = 0;
    hasHoles_ = false;
}

bool ListenerArray::contains(const void* entry) const
{
    for (uint32_t slot = 0; slot < used_; ++slot) {
        if (slots_[slot] == entry)
            return true;
    }
    return false;
}

void ListenerArray::compact()
{
    uint32_t kept = 0;
    uint32_t newCursor = 0;
    for (uint32_t slot = 0; slot < used_; ++slot) {
        if (slot == cursor_)
            newCursor = kept;
        if (slots_[slot])
            slots_[kept++] = slots_[slot];
    }
    cursor_ = newCursor < kept ? newCursor : 0;
    used_ = kept;
    hasHoles_ = false;
}

ListenerArray::Iteration::Iteration(ListenerArray& array)
    : array_(array), start_(array.cursor_ < array.used_ ? array.cursor_ : 0)
{
    ++array_.activeIterations_;
}

ListenerArray::Iteration::~Iteration()
{
    --array_.activeIterations_;
}

void* ListenerArray::Iteration::next()
{
    // Slots added during the walk (at the end, or into holes) are visited if the walk reaches them.
    while (visited_ < array_.used_) {
        uint32_t slot = (start_ + visited_) % array_.used_;
        ++visited_;
        if (void* entry = array_.slots_[slot]) {
            lastSlot_ = slot;
            return entry;
        }
    }
    return nullptr;
}

void ListenerArray::Iteration::stopHere()
{
    uint32_t nextSlot = 0;
    if (lastSlot_ != UINT32_MAX) {
        for (uint32_t slot = lastSlot_ + 1; slot < array_.used_; ++slot) {
            if (array_.slots_[slot]) {
                nextSlot = slot;
                break;
            }
        }
    }
    array_.cursor_ = nextSlot;
}

} // namespace gc
