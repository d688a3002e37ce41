#include "render/soft/text/GlyphImageCache.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace render {

namespace {

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

} // namespace

uint32_t lookup2Hash(const uint32_t* key, uint32_t count)
{
    uint32_t a = 0x9E3779B9;
    uint32_t b = 0x9E3779B9;
    uint32_t c = 0x12311998;
    uint32_t left = count;
    for (; left >= 3; left -= 3, key += 3) {
        a += key[0];
        b += key[1];
        c += key[2];
        mix(a, b, c);
    }
    c += count << 2;
    if (left == 2)
        b += key[1];
    if (left >= 1)
        a += key[0];
    mix(a, b, c);
    return c;
}

struct GlyphImageCache::Entry {
    Entry* next;
    // The link that points at this entry: a bucket head or the previous entry's next.
    Entry** link;
    Entry* newer;
    Entry* older;
    GlyphImage* image;
    int32_t stamp;

    uint32_t* key() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* key() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

std::unique_ptr<GlyphImageCache> GlyphImageCache::create(const GlyphCacheSettings& settings)
{
    if (settings.mode < owning || settings.mode > shared || settings.maxBytes == 0 || settings.maxEntries == 0 ||
        settings.keyWords <= 0 || settings.keyWords > 1024 || settings.log2Buckets < 0 || settings.log2Buckets > 24)
        return nullptr;
    std::unique_ptr<GlyphImageCache> cache(new (std::nothrow) GlyphImageCache(settings));
    if (!cache || !cache->buckets_)
        return nullptr;
    return cache;
}

GlyphImageCache::GlyphImageCache(const GlyphCacheSettings& settings)
    : maxBytes_(settings.maxBytes),
      maxEntries_(settings.maxEntries),
      mode_(settings.mode),
      keyWords_(settings.keyWords),
      bucketCount_(1u << settings.log2Buckets),
      bucketMask_(bucketCount_ - 1),
      entrySize_(uint32_t(sizeof(Entry) + size_t(settings.keyWords) * 4))
{
    buckets_ = static_cast<Entry**>(std::calloc(bucketCount_, sizeof(Entry*)));
}

GlyphImageCache::~GlyphImageCache()
{
    for (Entry* entry = newest_; entry;) {
        Entry* older = entry->older;
        releaseLocked(entry->image);
        std::free(entry);
        entry = older;
    }
    std::free(buckets_);
}

bool GlyphImageCache::matches(const Entry& entry, const uint32_t* key) const
{
    return std::memcmp(entry.key(), key, size_t(keyWords_) * 4) == 0;
}

void GlyphImageCache::unlinkRecency(Entry* entry)
{
    (entry->newer ? entry->newer->older : newest_) = entry->older;
    (entry->older ? entry->older->newer : oldest_) = entry->newer;
    entry->newer = entry->older = nullptr;
}

void GlyphImageCache::linkNewest(Entry* entry)
{
    entry->newer = nullptr;
    entry->older = newest_;
    (newest_ ? newest_->newer : oldest_) = entry;
    newest_ = entry;
}

uint32_t GlyphImageCache::imageBytes(const GlyphImage& image) const
{
    return glyphImageSize(image);
}

GlyphImage* GlyphImageCache::lookup(const uint32_t* key, bool count, bool& found, InsertionPlace& place, int32_t stamp)
{
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t bucket = lookup2Hash(key, uint32_t(keyWords_)) & bucketMask_;
    for (Entry* entry = buckets_[bucket]; entry; entry = entry->next) {
        if (!matches(*entry, key))
            continue;
        if (count) {
            ++hits_;
            unlinkRecency(entry);
            linkNewest(entry);
            entry->stamp = stamp;
        }
        found = true;
        return entry->image;
    }
    if (count)
        ++misses_;
    found = false;
    place.bucket = bucket;
    return nullptr;
}

int32_t GlyphImageCache::insert(const InsertionPlace& place, const uint32_t* key, GlyphImage* image, int32_t stamp)
{
    std::lock_guard<std::mutex> guard(lock_);
    if ((mode_ == shared && !image) || place.bucket > bucketMask_)
        return 1;
    const uint32_t bytes = image ? imageBytes(*image) : 0;
    if (bytes > maxBytes_)
        return 1;
    // Another thread may have filled the bucket since the lookup: the place is found again here.
    Entry** link = &buckets_[place.bucket];
    for (; *link; link = &(*link)->next) {
        if (matches(**link, key))
            return 1;
    }
    Entry* entry = static_cast<Entry*>(std::malloc(entrySize_));
    if (!entry)
        return 1;
    entry->next = nullptr;
    entry->link = link;
    entry->image = image;
    entry->stamp = stamp;
    std::memcpy(entry->key(), key, size_t(keyWords_) * 4);
    *link = entry;
    linkNewest(entry);

    const uint32_t countBefore = entryCount_;
    const uint64_t bytesBefore = usedBytes_;
    usedBytes_ += entrySize_ + bytes;
    ++entryCount_;
    if (mode_ == shared)
        ++image->refCount;
    if (countBefore >= maxEntries_ && oldest_ != entry)
        evict(oldest_);
    if (bytesBefore + bytes > maxBytes_) {
        while (usedBytes_ > maxBytes_ && oldest_ != entry && evict(oldest_)) {
        }
    }
    return 0;
}

bool GlyphImageCache::evict(Entry* entry)
{
    if (mode_ == shared && entry->image && entry->image->refCount > 1)
        return false;
    unlinkRecency(entry);
    *entry->link = entry->next;
    if (entry->next)
        entry->next->link = entry->link;
    usedBytes_ -= entrySize_ + (entry->image ? imageBytes(*entry->image) : 0);
    --entryCount_;
    releaseLocked(entry->image);
    std::free(entry);
    return true;
}

void GlyphImageCache::evictOlder(int32_t stamp)
{
    std::lock_guard<std::mutex> guard(lock_);
    while (oldest_ && oldest_->stamp <= stamp && evict(oldest_)) {
    }
}

void GlyphImageCache::retain(GlyphImage* image)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (image)
        ++image->refCount;
}

void GlyphImageCache::release(GlyphImage* image)
{
    std::lock_guard<std::mutex> guard(lock_);
    releaseLocked(image);
}

void GlyphImageCache::releaseLocked(GlyphImage* image)
{
    if (!image)
        return;
    if (mode_ == shared && --image->refCount > 0)
        return;
    freeGlyphImage(image);
}

} // namespace render
