#include "display/bitmap/BitmapCache.h"

#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/SBitmapCore.h"

#include <thread>

namespace display {

namespace {

int32_t processorCount()
{
    static const int32_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : int32_t(n);
    }();
    return count;
}

// A locked or pinned bitmap is never purged, even on one core: its lock holder still reads the pixels.
bool bitmapCanPurge(const SBitmapCore& bitmap, int32_t cores)
{
    if (bitmap.lockCount() > 0 || bitmap.pinCount() > 0)
        return false;
    if (cores == 1)
        return bitmap.hasSurface() || bitmap.hasPixels();
    return true;
}

} // namespace

void BitmapCacheItem::markUsed()
{
    if (cache_)
        cache_->add(this);
}

void BitmapCacheItem::removeFromCache()
{
    if (cache_)
        cache_->remove(this);
}

void BitmapCacheItem::touch()
{
    if (cache_)
        cache_->touch(this);
}

bool BitmapCacheItem::linked() const
{
    return prev_ || next_ || (cache_ && cache_->head() == this);
}

BitmapCache::BitmapCache(int32_t cores) : cores_(cores > 0 ? cores : processorCount()) {}

BitmapCache::~BitmapCache()
{
    while (head_) {
        BitmapCacheItem* item = head_;
        unlink(item);
        item->cache_ = nullptr;
    }
}

const char* BitmapCache::kindName(int32_t kind)
{
    switch (kind) {
    case 1: case 2: case 4:
        return ".mem.bitmap.image";
    case 3:
        return ".mem.bitmap.data";
    case 5: case 6: case 10:
        return ".mem.bitmap.filter";
    case 11:
        return ".mem.bitmap.display";
    case 12:
        return ".mem.bitmap.cache";
    case 15:
        return ".mem.script";
    case 17:
        return ".mem.bitmap.source";
    default:
        return "";
    }
}

void BitmapCache::unlink(BitmapCacheItem* item)
{
    if (cursor_ == item)
        cursor_ = item->prev_;
    if (item->prev_)
        item->prev_->next_ = item->next_;
    else
        head_ = item->next_;
    if (item->next_)
        item->next_->prev_ = item->prev_;
    else
        tail_ = item->prev_;
    item->prev_ = item->next_ = nullptr;
}

void BitmapCache::add(BitmapCacheItem* item)
{
    if (item->linked()) {
        moving_ = true;
        remove(item);
    }
    item->next_ = head_;
    item->prev_ = nullptr;
    if (head_)
        head_->prev_ = item;
    else
        tail_ = item;
    head_ = item;
    item->lastUse_ = useStamp_;
    const uint32_t size = item->byteSize();
    const int32_t kind = item->kind() < BitmapCacheItem::kindCount ? item->kind() : 0;
    item->accountedBytes_ = size;
    item->accountedKind_ = kind;
    bytesByKind_[0] += size;
    if (kind != 0)
        bytesByKind_[kind] += size;
    countByKind_[kind] += 1;
    if (!moving_ && sampler_)
        sampler_->allocated(item, kindName(kind), size);
    moving_ = false;
}

void BitmapCache::remove(BitmapCacheItem* item)
{
    if (!item->linked())
        return;
    unlink(item);
    const uint32_t size = item->accountedBytes_;
    const int32_t kind = item->accountedKind_;
    bytesByKind_[0] -= size;
    if (kind != 0)
        bytesByKind_[kind] -= size;
    countByKind_[kind] -= 1;
    item->accountedBytes_ = 0;
    if (!moving_ && sampler_)
        sampler_->released(item, size);
}

void BitmapCache::touch(BitmapCacheItem* item)
{
    if (head_ != item && item->linked()) {
        unlink(item);
        item->next_ = head_;
        if (head_)
            head_->prev_ = item;
        else
            tail_ = item;
        head_ = item;
    }
    item->lastUse_ = useStamp_;
}

void BitmapCache::tick()
{
    const uint32_t stamp = useStamp_++;
    if (stamp == 0xFFFFFFFFu) {
        purgeOlderThan(0xFFFFFFFFu);
        return;
    }
    if (tail_ && unusedForMaxAge(*tail_, stamp))
        purgeOlderThan(stamp - maxAge_ + 1);
}

uint32_t BitmapCache::purgeOlderThan(uint32_t stamp)
{
    return purgeWalk(true, stamp, 0);
}

uint32_t BitmapCache::purgeBytes(uint32_t n)
{
    return purgeWalk(false, 0, n);
}

bool BitmapCache::release(BitmapCacheItem& item, bool force)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const bool aged = force || unusedForMaxAge(item, useStamp_);
    touch(&item);
    if (!aged || !item.canPurge())
        return false;
    item.purge();
    return true;
}

uint32_t BitmapCache::purgeWalk(bool byStamp, uint32_t stamp, uint32_t wanted)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    uint32_t purged = 0;
    cursor_ = tail_;
    while (cursor_) {
        BitmapCacheItem* item = cursor_;
        if (byStamp && item->lastUse_ >= stamp)
            break;
        if (!byStamp && purged >= wanted)
            break;
        cursor_ = item->prev_;
        if (item->canPurge()) {
            purged += item->byteSize();
            item->purge();
        }
    }
    cursor_ = nullptr;
    return purged;
}

TagDecodeItem::TagDecodeItem(BitmapServices& services, SBitmapCore& bitmap)
    : BitmapCacheItem(&services.bitmapCache()), services_(services), bitmap_(bitmap)
{
}

uint32_t TagDecodeItem::byteSize() const
{
    return uint32_t(bitmap_.height()) * uint32_t(bitmap_.rowBytes());
}

bool TagDecodeItem::canPurge() const
{
    if (bitmap_.sharesJpegTables() && (bitmap_.pinCount() > 0 || bitmap_.lockCount() > 0 || bitmap_.nextLevel()))
        return false;
    return bitmapCanPurge(bitmap_, cache()->cores());
}

void TagDecodeItem::purge()
{
    bitmap_.releasePixels(false);
}

void TagDecodeItem::decode()
{
    if (busy_)
        return;
    busy_ = true;
    bitmap_.decodeNow(services_, false);
    busy_ = false;
}

uint32_t LevelItem::byteSize() const
{
    return uint32_t(level_.height()) * uint32_t(level_.rowBytes());
}

bool LevelItem::canPurge() const
{
    return bitmapCanPurge(level_, cache()->cores());
}

void LevelItem::purge()
{
    level_.releasePixels(false);
}

void LevelItem::decode()
{
    if (busy_)
        return;
    busy_ = true;
    level_.regenerateLevel(nullptr);
    busy_ = false;
}

} // namespace display
