#pragma once

#include <cstdint>
#include <mutex>

namespace display {

class BitmapCache;
class BitmapServices;
class SBitmapCore;

// Pixels that can be made again (decoded from a tag, reduced from a larger level, rendered into a
// cache), registered in the player's recency list.
class BitmapCacheItem {
public:
    enum Kind : int32_t {
        TagDecode = 1,
        Level = 2,
        BitmapData = 3,
        Image = 4,
        FilteredLayer = 5,
        BitmapDataScaled = 6,
        BitmapDataClone = 7,
        CachedLayer = 12
    };
    static constexpr int32_t kindCount = 19;

    explicit BitmapCacheItem(BitmapCache* cache) : cache_(cache) {}
    // Unlinks the item from its cache. Inline, so that items made outside the runtime need no type
    // information from it.
    virtual ~BitmapCacheItem() { removeFromCache(); }
    BitmapCacheItem(const BitmapCacheItem&) = delete;
    BitmapCacheItem& operator=(const BitmapCacheItem&) = delete;

    virtual int32_t kind() const = 0;
    virtual uint32_t byteSize() const = 0;
    virtual bool canPurge() const = 0;
    // Frees the pixels, which unlinks the item.
    virtual void purge() = 0;
    // Makes the pixels present again.
    virtual void decode() = 0;

    // Links the item at the head with accounting.
    void markUsed();
    void removeFromCache();
    // Moves the item to the head and stamps it, without accounting.
    void touch();

    bool linked() const;
    uint32_t lastUse() const { return lastUse_; }
    BitmapCache* cache() const { return cache_; }

private:
    friend class BitmapCache;

    uint32_t lastUse_ = 0;
    BitmapCacheItem* prev_ = nullptr;
    BitmapCacheItem* next_ = nullptr;
    BitmapCache* cache_;
    // What the item added to the totals, taken back on removal even when its size changed since.
    uint32_t accountedBytes_ = 0;
    // Kept so that removal calls nothing virtual: the destructor of a derived item has already run.
    int32_t accountedKind_ = 0;
};

// Where the cache reports what it holds (the memory sampler).
class BitmapCacheSampler {
public:
    virtual ~BitmapCacheSampler() = default;
    virtual void allocated(const BitmapCacheItem* item, const char* kindName, uint32_t bytes) = 0;
    virtual void released(const BitmapCacheItem* item, uint32_t bytes) = 0;
};

// The player's recency list of regenerable pixels: every use moves an item to the head, each frame
// ages the list and purges what has not been used for maxAge frames.
class BitmapCache {
public:
    static constexpr uint32_t defaultMaxAge = 300;

    // cores 0 takes the machine's processor count.
    explicit BitmapCache(int32_t cores = 0);
    ~BitmapCache();
    BitmapCache(const BitmapCache&) = delete;
    BitmapCache& operator=(const BitmapCache&) = delete;

    static const char* kindName(int32_t kind);

    void add(BitmapCacheItem* item);
    void remove(BitmapCacheItem* item);
    void touch(BitmapCacheItem* item);
    // Once per frame.
    void tick();
    // Purges every purgeable item last used before stamp; returns the bytes purged.
    uint32_t purgeOlderThan(uint32_t stamp);
    // Purges from the least recently used end until at least n bytes are free.
    uint32_t purgeBytes(uint32_t n);
    // One holder lets go of the item's pixels: they are purged when the age purge would take them now, or
    // whatever their age when forced, unless the item cannot be purged; the item counts as used now either
    // way. Returns whether the pixels went.
    bool release(BitmapCacheItem& item, bool force);

    uint32_t useStamp() const { return useStamp_; }
    void setUseStamp(uint32_t stamp) { useStamp_ = stamp; }
    uint32_t maxAge() const { return maxAge_; }
    uint32_t bytes(int32_t kind) const { return bytesByKind_[kind]; }
    uint32_t count(int32_t kind) const { return countByKind_[kind]; }
    int32_t cores() const { return cores_; }
    BitmapCacheItem* head() const { return head_; }
    BitmapCacheItem* tail() const { return tail_; }
    void setSampler(BitmapCacheSampler* sampler) { sampler_ = sampler; }

private:
    // Not used in the maxAge frames up to the one of stamp.
    bool unusedForMaxAge(const BitmapCacheItem& item, uint32_t stamp) const { return stamp - item.lastUse_ >= maxAge_; }
    uint32_t purgeWalk(bool byStamp, uint32_t stamp, uint32_t wanted);
    void unlink(BitmapCacheItem* item);

    uint32_t useStamp_ = 0;
    uint32_t maxAge_ = defaultMaxAge;
    uint32_t bytesByKind_[BitmapCacheItem::kindCount] = {};
    uint32_t countByKind_[BitmapCacheItem::kindCount] = {};
    BitmapCacheItem* head_ = nullptr;
    BitmapCacheItem* tail_ = nullptr;
    BitmapCacheItem* cursor_ = nullptr;
    std::recursive_mutex lock_;
    bool moving_ = false;
    int32_t cores_;
    BitmapCacheSampler* sampler_ = nullptr;
};

// The pixels of a bitmap decoded from its movie tag.
class TagDecodeItem final : public BitmapCacheItem {
public:
    TagDecodeItem(BitmapServices& services, SBitmapCore& bitmap);

    int32_t kind() const override { return TagDecode; }
    uint32_t byteSize() const override;
    bool canPurge() const override;
    void purge() override;
    void decode() override;

private:
    BitmapServices& services_;
    SBitmapCore& bitmap_;
    bool busy_ = false;
};

// A reduced level: regenerated from the levels above it.
class LevelItem final : public BitmapCacheItem {
public:
    LevelItem(BitmapCache* cache, SBitmapCore& level) : BitmapCacheItem(cache), level_(level) {}

    int32_t kind() const override { return Level; }
    uint32_t byteSize() const override;
    bool canPurge() const override;
    void purge() override;
    void decode() override;

private:
    SBitmapCore& level_;
    bool busy_ = false;
};

} // namespace display
