#pragma once

#include <cstdint>

namespace render {

class GPUCacheList;

// An item of the geometry cache (a character's tessellated shapes, morph paths, glyph shapes):
// the list it is in, its neighbours, its byte charge and its last use. A list that evicts an entry
// on its own calls the entry's callback, then destroys it.
class GPUCacheEntry
{
public:
    using EvictCallback = void (*)(void* data, GPUCacheEntry* entry);

    GPUCacheEntry() = default;
    // Leaves its list, whose total loses the charge.
    virtual ~GPUCacheEntry();
    GPUCacheEntry(const GPUCacheEntry&) = delete;
    GPUCacheEntry& operator=(const GPUCacheEntry&) = delete;

    // Moves the entry to the front of its list; nothing when it is in none.
    void touch();
    void setEvictCallback(EvictCallback callback, void* data)
    {
        evictCallback_ = callback;
        evictData_ = data;
    }

    GPUCacheList* list() const { return list_; }
    int32_t charge() const { return charge_; }
    int32_t lastUse() const { return lastUse_; }

protected:
    // Set by the subclass before the entry joins a list.
    void setCharge(int32_t charge) { charge_ = charge; }
    void addCharge(int32_t charge) { charge_ += charge; }

private:
    friend class GPUCacheList;

    GPUCacheList* list_ = nullptr;
    GPUCacheEntry* older_ = nullptr;
    GPUCacheEntry* newer_ = nullptr;
    int32_t charge_ = 0;
    int32_t lastUse_ = 0;
    EvictCallback evictCallback_ = nullptr;
    void* evictData_ = nullptr;
};

} // namespace render
