#pragma once

#include "render/soft/text/GlyphImage.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace render {

// Bob Jenkins' lookup2 hash of 32-bit words (golden-ratio start, initial value 0x12311998).
uint32_t lookup2Hash(const uint32_t* key, uint32_t count);

struct GlyphCacheSettings {
    uint32_t maxBytes = 0;
    uint32_t maxEntries = 0;
    // 0: the cache owns its images; 1: images are counted and shared with their holders.
    int32_t mode = 0;
    int32_t log2Buckets = 8;
    int32_t keyWords = 0;
};

// Rendered glyph images by keys of a fixed number of words, bounded by entries and bytes and evicted
// from the least recently used end. Band threads render glyphs lazily, so every operation takes the
// cache's lock.
class GlyphImageCache {
 public:
    static constexpr int32_t owning = 0;
    static constexpr int32_t shared = 1;

    // Null for a mode of 2 or more, a zero budget or key length, or a bucket count out of range.
    static std::unique_ptr<GlyphImageCache> create(const GlyphCacheSettings& settings);
    ~GlyphImageCache();
    GlyphImageCache(const GlyphImageCache&) = delete;
    GlyphImageCache& operator=(const GlyphImageCache&) = delete;

    // Where a missed key would be inserted.
    struct InsertionPlace {
        uint32_t bucket = 0;
    };
    // The image on a hit (which, when counted, becomes the newest with the stamp), else null and the
    // place to insert at.
    GlyphImage* lookup(const uint32_t* key, bool count, bool& found, InsertionPlace& place, int32_t stamp);
    // 0 when the cache took the image (in shared mode it holds a reference of its own), 1 when it refused
    // it and the caller keeps it: in shared mode without an image, an image larger than the whole
    // budget, a key inserted meanwhile, or no memory. The image just inserted is never evicted by its
    // own insertion: its caller may still be drawing it.
    int32_t insert(const InsertionPlace& place, const uint32_t* key, GlyphImage* image, int32_t stamp);
    // Evicts from the oldest end while the oldest entry's stamp is at most the given one.
    void evictOlder(int32_t stamp);
    // A holder's reference to a shared image.
    void retain(GlyphImage* image);
    // Frees an owned image, or drops a reference to a shared one and frees it at zero.
    void release(GlyphImage* image);
    uint32_t imageBytes(const GlyphImage& image) const;

    uint32_t usedBytes() const { return usedBytes_; }
    uint32_t entryCount() const { return entryCount_; }
    uint32_t hits() const { return hits_; }
    uint32_t misses() const { return misses_; }
    uint32_t bucketMask() const { return bucketMask_; }
    uint32_t entrySize() const { return entrySize_; }

 private:
    struct Entry;

    explicit GlyphImageCache(const GlyphCacheSettings& settings);
    bool matches(const Entry& entry, const uint32_t* key) const;
    void unlinkRecency(Entry* entry);
    void linkNewest(Entry* entry);
    bool evict(Entry* entry);
    void releaseLocked(GlyphImage* image);

    std::mutex lock_;
    uint32_t maxBytes_;
    uint32_t usedBytes_ = 0;
    uint32_t maxEntries_;
    uint32_t entryCount_ = 0;
    uint32_t hits_ = 0;
    uint32_t misses_ = 0;
    int32_t mode_;
    int32_t keyWords_;
    uint32_t bucketCount_;
    uint32_t bucketMask_;
    uint32_t entrySize_;
    Entry** buckets_ = nullptr;
    Entry* newest_ = nullptr;
    Entry* oldest_ = nullptr;
};

} // namespace render
