#pragma once

#include <cstdint>

namespace render {

class GPUCacheEntry;

// The renderer's geometry in one least-recently-used list with a byte budget. The list owns its
// entries: inserting beyond the budget destroys entries from the back (after their callbacks),
// though never the entry just inserted.
class GPUCacheList
{
public:
    static constexpr uint32_t kDefaultBudget = 1000000;

    GPUCacheList() = default;
    ~GPUCacheList() { clear(); }
    GPUCacheList(const GPUCacheList&) = delete;
    GPUCacheList& operator=(const GPUCacheList&) = delete;

    void insert(GPUCacheEntry* entry);
    void touch(GPUCacheEntry* entry);
    // Destroys every entry, head first, after its callback.
    void clear();

    void setBudget(uint32_t budget) { budget_ = budget; }
    uint32_t budget() const { return budget_; }
    int32_t total() const { return total_; }
    GPUCacheEntry* head() const { return head_; }
    GPUCacheEntry* tail() const { return tail_; }

private:
    friend class GPUCacheEntry;

    void linkAtHead(GPUCacheEntry* entry);
    void unlink(GPUCacheEntry* entry);
    // Unlinks, calls the callback and destroys the entry.
    static void evict(GPUCacheEntry* entry);

    GPUCacheEntry* head_ = nullptr;
    GPUCacheEntry* tail_ = nullptr;
    int32_t total_ = 0;
    uint32_t budget_ = kDefaultBudget;
    int32_t useCounter_ = 0;
};

} // namespace render
