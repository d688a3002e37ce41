#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include "codecs/PlayerRules.h"
#include "display/ColorTransform.h"
#include "display/SObject.h"
#include "display/bitmap/BitmapCache.h"
#include "gc/GC.h"
#include "gc/GCBitmapObserver.h"
#include "render/soft/bitmapdata/BitmapDataRef.h"
#include "render/soft/bitmapdata/PixelLock.h"
#include "render/soft/layers/SurfaceOperations.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <cstring>

namespace render {

using display::SRECT;

namespace {

// Flags a change tells the users: a Bitmap showing this data redraws its dirty part, others all of it.
constexpr uint32_t modifiedBitmapData = 0x8000000;
constexpr uint32_t modifiedWhole = 1;
// The collector's kind for pixel memory held on behalf of script objects.
constexpr int pixelMemoryKind = 1;

} // namespace

// A bitmap's surface as the bitmap cache counts it. Its pixels are the only copy, so the cache never
// purges them; the item goes with the surface.
class SurfaceCacheItem final : public display::BitmapCacheItem {
public:
    SurfaceCacheItem(display::BitmapCache& cache, int32_t kind, uint32_t bytes)
        : BitmapCacheItem(&cache), kind_(kind), bytes_(bytes)
    {
        markUsed();
    }

    int32_t kind() const override { return kind_; }
    uint32_t byteSize() const override { return bytes_; }
    bool canPurge() const override { return false; }
    void purge() override {}
    void decode() override {}

private:
    int32_t kind_;
    uint32_t bytes_;
};

BitmapDataServices* BitmapDataServices::create()
{
    return new BitmapDataServices();
}

BitmapDataServices::~BitmapDataServices()
{
    setCollector(nullptr);
}

void BitmapDataServices::setCollector(gc::GC* collector)
{
    if (collector_)
        collector_->removeEndObserver(this);
    collector_ = collector;
    if (collector_)
        collector_->addEndObserver(this);
}

void BitmapDataServices::collectorEnding(gc::GC&)
{
    collector_ = nullptr;
}

void BitmapDataServices::retire()
{
    rules = nullptr;
    bitmapCache = nullptr;
    release();
}

void BitmapDataServices::addMemoryBytes(int category, int64_t delta) const
{
    if (category >= 0 && category < kMemoryCategories)
        memoryBytes_[category].fetch_add(uint64_t(delta), std::memory_order_relaxed);
}

void BitmapDataServices::retain() const
{
    references_.fetch_add(1, std::memory_order_relaxed);
}

void BitmapDataServices::release() const
{
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

PlayerBitmapData::PlayerBitmapData(const BitmapDataServices& services, int32_t width, int32_t height,
                                   bool transparent, uint32_t fillColor)
    : PlayerBitmapData(services, width, height, transparent, fillColor, display::BitmapCacheItem::BitmapData)
{
}

PlayerBitmapData::PlayerBitmapData(const BitmapDataServices& services, int32_t width, int32_t height,
                                   bool transparent, uint32_t fillColor, int32_t cacheKind)
    : services_(&services)
{
    services.retain();
    if (width < 1 || height < 1 || (services.rules && !services.rules->isBitmapSizeAllowed(width, height)))
        return;
    if (!createSurface(width, height, transparent, cacheKind))
        return;
    fillSurfaceRect(*surface_, SRECT{0, width, 0, height}, storedColor(fillColor));
}

PlayerBitmapData::PlayerBitmapData(const BitmapDataServices& services) : services_(&services), refCount_(0)
{
    services.retain();
}

PlayerBitmapData::PlayerBitmapData(const BitmapDataServices& services, display::BitmapHandle& shared)
    : services_(&services), shared_(&shared)
{
    services.retain();
    shared.retain();
    if (SBitmapCore* core = shared.bitmap()) {
        core->ensureDecoded();
        core->pin();
    }
}

PlayerBitmapData::~PlayerBitmapData()
{
    releaseShared(SharedRelease::Keep);
    deleteCopies();
    scaledCopy_.reset();
    releaseSurface();
    reportAccountedBytes(0);
    if (gc::GC* collector = services_->collector(); collector && collector->bitmapObserver())
        collector->bitmapObserver()->bitmapDestroyed(this);
    services_->release();
}

PlayerBitmapData* PlayerBitmapData::clone(const PlayerBitmapData& source)
{
    if (source.shared_)
        return new PlayerBitmapData(*source.services_, *source.shared_);
    if (!source.isValid()) {
        auto* empty = new PlayerBitmapData(*source.services_);
        empty->refCount_ = 1;
        return empty;
    }
    auto* copy = new PlayerBitmapData(*source.services_);
    copy->refCount_ = 1;
    if (!copy->createSurface(source.width(), source.height(), source.transparent(),
                             display::BitmapCacheItem::BitmapDataClone))
        return copy;
    const std::size_t rowBytes = std::size_t(source.width()) * 4;
    for (int32_t y = 0; y < source.height(); ++y)
        std::memcpy(copy->pixelRow(y), source.pixelRow(y), rowBytes);
    return copy;
}

bool PlayerBitmapData::createSurface(int32_t width, int32_t height, bool transparent, int32_t cacheKind)
{
    if (!createPixels(Premultiplied32, width, height, nullptr, false, false) || !hasPixels()) {
        reset(false);
        return false;
    }
    setHasAlpha(transparent);
    // The bitmap keeps its pixels locked for its whole life; operations nest their locks on the surface.
    lockBits(true);
    surface_ = std::make_unique<BitmapSurface>(transparent ? FormatAlpha32 : FormatOpaque32, width, height, pixels(),
                                               rowBytes());
    words_ = reinterpret_cast<uint32_t*>(pixels());
    stride_ = rowBytes() / 4;
    if (services_->bitmapCache)
        surfaceItem_ = std::make_unique<SurfaceCacheItem>(*services_->bitmapCache, cacheKind,
                                                          uint32_t(rowBytes()) * uint32_t(height));
    updateAccounting();
    return true;
}

void PlayerBitmapData::releaseSurface()
{
    surfaceItem_.reset();
    if (surface_)
        unlockBits();
    surface_.reset();
}

bool PlayerBitmapData::isValid() const
{
    if (surface_)
        return surface_->isValid();
    if (!shared_ || !shared_->bitmap())
        return false;
    const SBitmapCore& core = *shared_->bitmap();
    return core.hasPixels() || core.cacheItem() != nullptr;
}

int32_t PlayerBitmapData::width() const
{
    if (surface_)
        return surface_->width();
    return shared_ && shared_->bitmap() ? shared_->bitmap()->width() : 0;
}

int32_t PlayerBitmapData::height() const
{
    if (surface_)
        return surface_->height();
    return shared_ && shared_->bitmap() ? shared_->bitmap()->height() : 0;
}

bool PlayerBitmapData::transparent() const
{
    if (surface_)
        return surface_->format() == FormatAlpha32;
    return shared_ && shared_->bitmap() && shared_->bitmap()->hasAlpha();
}

uint32_t* PlayerBitmapData::pixelRow(int32_t y) const
{
    return words_ + std::ptrdiff_t(y) * stride_;
}

void PlayerBitmapData::makeWritable()
{
    if (!shared_)
        return;
    SBitmapCore* core = shared_->bitmap();
    if (core) {
        core->ensureDecoded();
        if (core->hasPixels() && core->width() > 0 && core->height() > 0 &&
            createSurface(core->width(), core->height(), core->hasAlpha(), display::BitmapCacheItem::BitmapData)) {
            std::memset(words_, 0, std::size_t(rowBytes()) * std::size_t(height()));
            copyCore(*core);
        }
    }
    releaseShared(SharedRelease::ReleaseIfStale);
    invalidateAll();
    for (auto& [user, entry] : users_)
        user->modified(modifiedWhole);
}

void PlayerBitmapData::releaseShared(SharedRelease release)
{
    if (!shared_)
        return;
    SBitmapCore* core = shared_->bitmap();
    if (core)
        core->unpin();
    // Our pin kept the cache's age purge off the decoded pixels: when no one else used them lately they go
    // now rather than stay until every other sharer is gone. Dispose lets them go whatever their age. Only
    // pixels the cache can make again are given up.
    if (display::BitmapCacheItem* item = core ? core->cacheItem() : nullptr;
        item && item->cache() && release != SharedRelease::Keep)
        item->cache()->release(*item, release == SharedRelease::Purge);
    display::BitmapHandle* handle = shared_;
    shared_ = nullptr;
    handle->release(false);
}

std::unique_ptr<PlayerBitmapData, PlayerBitmapData::Release> PlayerBitmapData::snapshot() const
{
    std::unique_ptr<PlayerBitmapData, Release> copy(clone(*this));
    if (!copy->surface_)
        copy.reset();
    return copy;
}

SBitmapCore* PlayerBitmapData::drawableCore()
{
    if (surface_)
        return this;
    return shared_ ? shared_->bitmap() : nullptr;
}

void PlayerBitmapData::markSharedRead()
{
    SBitmapCore* core = !surface_ && shared_ ? shared_->bitmap() : nullptr;
    if (display::BitmapCacheItem* item = core ? core->cacheItem() : nullptr)
        item->touch();
}

void PlayerBitmapData::invalidate(const SRECT& rect, bool updateTextures)
{
    scaledCopyValid_ = false;
    if (updateTextures)
        notifyLevelsChanged();
    if (locked_ || rect.isEmpty())
        return;
    invalidateLevels(display::PixelBounds{rect.xmin, rect.ymin, rect.xmax - 1, rect.ymax - 1});
    for (auto& [user, entry] : users_) {
        for (BitmapDataRef* reference : entry.references)
            reference->addDirty(rect);
        user->modified(entry.references.empty() ? modifiedWhole : modifiedBitmapData);
    }
}

void PlayerBitmapData::invalidateAll()
{
    invalidate(SRECT{0, width(), 0, height()}, true);
}

void PlayerBitmapData::addUser(display::SObject* user)
{
    addUser(user, nullptr);
}

void PlayerBitmapData::addUser(display::SObject* user, BitmapDataRef* reference)
{
    ++refCount_;
    if (!user)
        return;
    UserEntry& entry = users_[user];
    ++entry.count;
    if (reference)
        entry.references.push_back(reference);
}

void PlayerBitmapData::removeUser(display::SObject* user, BitmapDataRef* reference)
{
    if (auto found = user ? users_.find(user) : users_.end(); found != users_.end()) {
        std::vector<BitmapDataRef*>& references = found->second.references;
        if (auto held = std::find(references.begin(), references.end(), reference); held != references.end())
            references.erase(held);
        if (--found->second.count == 0)
            users_.erase(found);
    }
    if (refCount_-- == 1)
        delete this;
}

void PlayerBitmapData::dispose()
{
    releaseShared(SharedRelease::Purge);
    deleteCopies();
    scaledCopy_.reset();
    scaledCopyValid_ = false;
    releaseSurface();
    words_ = nullptr;
    stride_ = 0;
    reset(false);
    updateAccounting();
}

void PlayerBitmapData::setAccounted(bool accounted)
{
    accounted_ = accounted;
    updateAccounting();
}

void PlayerBitmapData::updateAccounting()
{
    uint64_t bytes = 0;
    if (accounted_ && surface_)
        bytes = uint64_t(rowBytes()) * uint64_t(height());
    if (accounted_ && scaledCopy_ && scaledCopy_->surface_)
        bytes += uint64_t(scaledCopy_->rowBytes()) * uint64_t(scaledCopy_->height());
    reportAccountedBytes(bytes);
    if (gc::GC* collector = services_->collector(); collector && collector->bitmapObserver())
        collector->bitmapObserver()->bitmapMemoryChanged(this);
}

void PlayerBitmapData::reportAccountedBytes(uint64_t bytes)
{
    if (bytes != accountedBytes_) {
        const int64_t delta = int64_t(bytes) - int64_t(accountedBytes_);
        services_->addMemoryBytes(BitmapDataServices::kAllBitmaps, delta);
        services_->addMemoryBytes(BitmapDataServices::kScriptBitmaps, delta);
    }
    if (gc::GC* collector = services_->collector(); collector && bytes != accountedBytes_) {
        if (bytes > accountedBytes_)
            collector->addExternalBytes(bytes - accountedBytes_, pixelMemoryKind);
        else
            collector->removeExternalBytes(accountedBytes_ - bytes, pixelMemoryKind);
    }
    accountedBytes_ = bytes;
}

uint32_t PlayerBitmapData::storedColor(uint32_t argb, bool transparent)
{
    if (!transparent)
        return argb | 0xFF000000u;
    return display::scalePixelByAlpha(argb | 0xFF000000u, argb >> 24);
}

uint32_t PlayerBitmapData::storedColor(uint32_t argb) const
{
    return storedColor(argb, transparent());
}

uint32_t PlayerBitmapData::getPixel32(int32_t x, int32_t y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    const uint32_t stored = pixelRow(y)[x];
    return transparent() ? display::unpremultiplyPixel(stored) : stored;
}

void PlayerBitmapData::setPixel32(int32_t x, int32_t y, uint32_t argb)
{
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    pixelRow(y)[x] = storedColor(argb);
    invalidate(SRECT{x, x + 1, y, y + 1}, true);
}

void PlayerBitmapData::setPixel(int32_t x, int32_t y, uint32_t rgb)
{
    if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    uint32_t& word = pixelRow(y)[x];
    word = transparent() ? display::scalePixelByAlpha(rgb | 0xFF000000u, word >> 24) : rgb | 0xFF000000u;
    invalidate(SRECT{x, x + 1, y, y + 1}, true);
}

SRECT PlayerBitmapData::clipToBounds(const SRECT& rect) const
{
    if (rect.isEmpty())
        return SRECT{0, 0, 0, 0};
    const SRECT clipped{std::max(rect.xmin, 0), std::min(rect.xmax, width()), std::max(rect.ymin, 0),
                        std::min(rect.ymax, height())};
    if (clipped.xmax <= clipped.xmin || clipped.ymax <= clipped.ymin)
        return SRECT{0, 0, 0, 0};
    return clipped;
}

void PlayerBitmapData::readPixels(const SRECT& rect, uint32_t* out) const
{
    const SRECT area = clipToBounds(rect);
    if (!surface_)
        return;
    const bool straighten = transparent();
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* row = pixelRow(y);
        for (int32_t x = area.xmin; x < area.xmax; ++x)
            *out++ = straighten ? display::unpremultiplyPixel(row[x]) : row[x];
    }
}

int64_t PlayerBitmapData::writePixels(const SRECT& rect, const uint32_t* argb, int64_t count)
{
    const SRECT area = clipToBounds(rect);
    if (!surface_)
        return 0;
    int64_t written = 0;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        uint32_t* row = pixelRow(y);
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            if (written == count)
                return written;
            row[x] = storedColor(argb[written++]);
        }
    }
    return written;
}

void PlayerBitmapData::scroll(int32_t dx, int32_t dy)
{
    if (surface_)
        scrollSurface(*surface_, dx, dy, height(), width());
}

void PlayerBitmapData::fillRect(const SRECT& rect, uint32_t argb)
{
    if (surface_)
        fillSurfaceRect(*surface_, rect, storedColor(argb));
}

void PlayerBitmapData::copyPixels(PlayerBitmapData& source, const SRECT& sourceRect, display::SPOINT point,
                                  PlayerBitmapData* alphaBitmap, const display::SPOINT* alphaPoint, bool mergeAlpha)
{
    if (!surface_)
        return;
    BlitSource from;
    // A copy within one bitmap reads a snapshot: rows written early would otherwise be read again.
    std::unique_ptr<PlayerBitmapData, Release> copy;
    if (&source == this) {
        copy = snapshot();
        if (!copy)
            return;
        from = BlitSource::fromSurface(*copy->surface_);
    } else if (source.surface_) {
        from = BlitSource::fromSurface(*source.surface_);
    } else if (SBitmapCore* core = source.drawableCore()) {
        from = BlitSource::fromCore(*core, false);
    } else {
        return;
    }
    BitmapSurface* alphaSurface = alphaBitmap ? alphaBitmap->surface_.get() : nullptr;
    blitSurface(from, *surface_, sourceRect, point, alphaSurface, alphaPoint, !mergeAlpha, nullptr,
                &services_->raster);
    from.release();
    source.markSharedRead();
}

BitmapSurface* PlayerBitmapData::scaledCopy(int32_t width, int32_t height, int32_t subPixelScale)
{
    if (scaledCopy_ && (scaledCopy_->width() != width || scaledCopy_->height() != height)) {
        scaledCopy_.reset();
        updateAccounting();
    }
    if (scaledCopy_ && scaledCopyValid_)
        return scaledCopy_->surface();
    makeWritable();
    if (!surface_ || width < 1 || height < 1)
        return nullptr;
    if (!scaledCopy_) {
        scaledCopy_.reset(
            new PlayerBitmapData(*services_, width, height, transparent(), 0, display::BitmapCacheItem::BitmapDataScaled));
        updateAccounting();
        if (!scaledCopy_->surface_) {
            scaledCopy_.reset();
            return nullptr;
        }
    }
    std::memset(scaledCopy_->words_, 0, std::size_t(scaledCopy_->rowBytes()) * std::size_t(height));
    display::MATRIX scale = display::MATRIX::scaleFloat(float(width + 1) / float(this->width()),
                                                        float(height + 1) / float(this->height()));
    display::ColorTransform identity;
    scaledCopy_->drawCore(*this, scale, identity, SRECT{0, width, 0, height}, 0, subPixelScale);
    scaledCopyValid_ = true;
    return scaledCopy_->surface();
}

void PlayerBitmapData::colorTransform(const SRECT& rect, const display::ColorTransform& transform)
{
    if (surface_)
        applyColorTransform(*surface_, rect, transform, &services_->raster);
}

} // namespace render
