#include "display/bitmap/SBitmapCore.h"

#include "codecs/CodecMemory.h"
#include "display/ReaderBuffer.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapDecodeJob.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/LevelReduction.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace display {

namespace {

constexpr int32_t maxPixelBytes = 0x7FFFFFFF;

int32_t clampInto(int32_t v, int32_t size)
{
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

LanePixel fetchOpaqueBlack(const SBitmapCore&, int32_t, int32_t)
{
    return LanePixel::opaqueBlack();
}

template <int Bits>
LanePixel fetchIndexed(const SBitmapCore& bitmap, int32_t x, int32_t y)
{
    const uint8_t* base = bitmap.pixelBase();
    const uint32_t* table = bitmap.colorTable();
    if (!base || !table)
        return LanePixel::opaqueBlack();
    x = clampInto(x, bitmap.width());
    y = clampInto(y, bitmap.height());
    const uint8_t* row = base + std::size_t(y) * std::size_t(bitmap.rowBytes());
    constexpr int perByte = 8 / Bits;
    const int shift = (perByte - 1 - x % perByte) * Bits;
    const uint32_t index = (row[x / perByte] >> shift) & ((1u << Bits) - 1);
    return LanePixel::fromPacked(table[1 + index]);
}

LanePixel fetch555(const SBitmapCore& bitmap, int32_t x, int32_t y)
{
    const uint8_t* base = bitmap.pixelBase();
    if (!base)
        return LanePixel::opaqueBlack();
    x = clampInto(x, bitmap.width());
    y = clampInto(y, bitmap.height());
    uint16_t v;
    std::memcpy(&v, base + std::size_t(y) * std::size_t(bitmap.rowBytes()) + 2 * std::size_t(x), 2);
    return SBitmapCore::expand555(v);
}

LanePixel fetch32(const SBitmapCore& bitmap, int32_t x, int32_t y)
{
    if (bitmap.transparentBorder() &&
        (x <= 0 || y <= 0 || x >= bitmap.width() - 1 || y >= bitmap.height() - 1))
        return {};
    const uint8_t* base = bitmap.pixelBase();
    if (!base)
        return LanePixel::opaqueBlack();
    x = clampInto(x, bitmap.width());
    y = clampInto(y, bitmap.height());
    uint32_t v;
    std::memcpy(&v, base + std::size_t(y) * std::size_t(bitmap.rowBytes()) + 4 * std::size_t(x), 4);
    return LanePixel::fromPacked(v);
}

} // namespace

void SBitmapCore::PixelFree::operator()(uint8_t* block) const
{
    codecs::systemFree(block);
}

int32_t SBitmapCore::rowBytesFor(int32_t format, int32_t width)
{
    if (width < 0)
        return 0;
    const int64_t w = width;
    int64_t bytes;
    switch (format) {
    case Indexed1: bytes = ((w + 31) >> 3) & ~int64_t(3); break;
    case Indexed2: bytes = ((w + 15) >> 2) & ~int64_t(3); break;
    case Indexed4: bytes = ((w + 7) >> 1) & ~int64_t(3); break;
    case Indexed8: bytes = (w + 3) & ~int64_t(3); break;
    case Rgb555: bytes = (2 * w + 3) & ~int64_t(3); break;
    case Premultiplied32:
    case External: bytes = 4 * w; break;
    default: return 0;
    }
    return bytes > maxPixelBytes ? 0 : int32_t(bytes);
}

int32_t SBitmapCore::bitsPerPixel(int32_t format)
{
    static constexpr int32_t bits[formatCount] = {1, 2, 4, 8, 16, 32, 32};
    return format >= 0 && format < formatCount ? bits[format] : 0;
}

int32_t SBitmapCore::gpuFormatCode(int32_t format)
{
    static constexpr int32_t codes[formatCount] = {0, 1, 2, 3, 7, 11, 11};
    return format >= 0 && format < formatCount ? codes[format] : 11;
}

LanePixel SBitmapCore::expand555(uint16_t pixel)
{
    auto widen = [](uint32_t field) { return uint16_t(field == 0 ? 0 : 8 * field + 7); };
    return {widen(pixel & 0x1F), widen((pixel >> 5) & 0x1F), widen((pixel >> 10) & 0x1F), 255};
}

SBitmapCore::FetchPixel SBitmapCore::fetchFor(int32_t format)
{
    switch (format) {
    case Indexed1: return fetchIndexed<1>;
    case Indexed2: return fetchIndexed<2>;
    case Indexed4: return fetchIndexed<4>;
    case Indexed8: return fetchIndexed<8>;
    case Rgb555: return fetch555;
    case Premultiplied32: return fetch32;
    case External:
        return [](const SBitmapCore& bitmap, int32_t x, int32_t y) {
            if (!bitmap.externalSource_)
                return LanePixel::opaqueBlack();
            return bitmap.externalSource_->pixel(clampInto(x, bitmap.width_), clampInto(y, bitmap.height_));
        };
    default: return fetchOpaqueBlack;
    }
}

SBitmapCore::SBitmapCore() : fetch_(fetchOpaqueBlack) {}

SBitmapCore::SBitmapCore(const BitmapTagSource& source) : SBitmapCore()
{
    takeSource(source);
}

SBitmapCore::SBitmapCore(const SCharacter& character) : SBitmapCore()
{
    BitmapTagSource source;
    if (character.movie) {
        source.data = character.movie->movieBuffer();
        source.tablesPosition = character.movie->jpegTablesPosition();
        source.tablesLength = source.tablesPosition < 0 ? -1 : character.movie->jpegTablesLength();
    }
    source.tagPosition = character.data.position;
    source.tagLength = character.data.length;
    if (source.data && character.data.present())
        takeSource(source);
}

SBitmapCore::~SBitmapCore()
{
    {
        std::unique_lock<std::mutex> guard(lock_);
        decodeDone_.wait(guard, [this] { return !asyncPending_ && !decoding_; });
    }
    for (BitmapMirror* mirror : std::exchange(mirrors_, {}))
        mirror->bitmapGone(*this);
    if (handle_) {
        BitmapHandle* handle = handle_;
        handle_ = nullptr;
        handle->bitmap_ = nullptr;
        handle->release(true);
    }
    releasePixels(true);
    cacheItem_.reset();
    dropSource();
}

void SBitmapCore::takeSource(const BitmapTagSource& source)
{
    dropSource();
    source_ = source;
    if (source_.data)
        source_.data->retain();
}

void SBitmapCore::dropSource()
{
    if (source_.data)
        source_.data->release();
    source_ = {};
}

void SBitmapCore::chooseFetch()
{
    fetch_ = width_ != 0 && height_ != 0 ? fetchFor(format_) : fetchOpaqueBlack;
}

void SBitmapCore::reset(bool all)
{
    if (cacheItem_)
        cacheItem_->removeFromCache();
    pixels_.reset();
    lockedPixels_ = nullptr;
    colorTable_.reset();
    format_ = Indexed1;
    width_ = height_ = rowBytes_ = 0;
    lockCount_ = pinCount_ = 0;
    cacheItem_.reset();
    parentLevel_ = nullptr;
    hasAlpha_ = surfaceBacked_ = dropWhenShared_ = headerPending_ = false;
    noMips_ = sharesJpegTables_ = changed_ = false;
    changeCount_.fetch_add(1, std::memory_order_acq_rel);
    transparentBorder_ = borderChecked_ = false;
    externalSource_.reset();
    videoTarget_.reset();
    fetch_ = fetchOpaqueBlack;
    dropSource();
    if (all)
        handle_ = nullptr;
}

bool SBitmapCore::createPixels(int32_t format, int32_t width, int32_t height, const codecs::ColorTable* table,
                               bool align32, bool noMips)
{
    lockCount_ = 0;
    if (cacheItem_)
        cacheItem_->removeFromCache();
    pixels_.reset();
    lockedPixels_ = nullptr;
    colorTable_.reset();
    hasAlpha_ = false;
    if (table) {
        const int32_t count = std::clamp(table->count, 0, 256);
        for (int32_t i = 0; i < count; ++i)
            hasAlpha_ = hasAlpha_ || (table->entries[i] >> 24) != 0xFF;
    }
    surfaceBacked_ = headerPending_ = false;
    noMips_ = noMips;
    if (format < 0 || format >= formatCount || width < 0 || height < 0) {
        format_ = Indexed1;
        width_ = height_ = rowBytes_ = 0;
        fetch_ = fetchOpaqueBlack;
        return false;
    }
    format_ = format;
    width_ = width;
    height_ = height;
    chooseFetch();
    rowBytes_ = rowBytesFor(format, width);
    if (align32)
        rowBytes_ = rowBytes_ > maxPixelBytes - 31 ? 0 : (rowBytes_ + 31) & ~31;
    if (format == External)
        return true;
    // Indexed bitmaps always get a table, zeroed without one, so that every index reads something.
    if (format <= Indexed8) {
        colorTable_.reset(new uint32_t[colorTableWords]());
        if (table) {
            const int32_t count = std::clamp(table->count, 0, 256);
            colorTable_[0] = uint32_t(count);
            std::memcpy(colorTable_.get() + 1, table->entries, std::size_t(count) * 4);
        }
    }
    const int64_t size = int64_t(height) * rowBytes_;
    if (size <= 0 || size > maxPixelBytes)
        return false;
    pixels_.reset(static_cast<uint8_t*>(codecs::systemAlloc(std::size_t(size), true)));
    pixelsChanged();
    return pixels_ != nullptr;
}

codecs::PixelFormat SBitmapCore::pixelFormat() const
{
    return static_cast<codecs::PixelFormat>(format_);
}

bool SBitmapCore::createPixels(codecs::PixelFormat format, int32_t width, int32_t height,
                               const codecs::ColorTable* table)
{
    return createPixels(int32_t(format), width, height, table, false, noMips_);
}

void SBitmapCore::describe(codecs::PixelFormat format, int32_t width, int32_t height, int32_t rowBytes)
{
    format_ = int32_t(format);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    rowBytes_ = rowBytes;
    chooseFetch();
}

void SBitmapCore::lockBits(bool forWrite)
{
    if (surfaceBacked_)
        return;
    if (forWrite)
        borderChecked_ = false;
    bool first = lockedPixels_ == nullptr;
    if (format_ != External)
        first = lockCount_++ == 0 || first;
    if (first) {
        if (forWrite)
            pixelsChanged();
        ensureDecoded();
        lockedPixels_ = pixels_.get();
    }
}

void SBitmapCore::unlockBits()
{
    if (format_ == External || surfaceBacked_ || lockCount_ == 0)
        return;
    if (--lockCount_ == 0)
        lockedPixels_ = nullptr;
}

uint8_t* SBitmapCore::ensureDecoded()
{
    if (!pixels_ && cacheItem_) {
        cacheItem_->decode();
        if (!pixels_) {
            {
                std::unique_lock<std::mutex> guard(lock_);
                decodeDone_.wait(guard, [this] { return !asyncPending_; });
            }
            if (BitmapCache* cache = cacheItem_->cache())
                cache->purgeBytes(cacheItem_->byteSize());
            cacheItem_->decode();
        }
    }
    if (!surfaceBacked_ && lockCount_ > 0)
        lockedPixels_ = pixels_.get();
    return pixels_.get();
}

void SBitmapCore::releasePixels(bool all)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (decoding_) {
            releasePending_ = true;
            releasePendingAll_ = all;
            return;
        }
    }
    externalSource_.reset();
    videoTarget_.reset();
    if (surfaceBacked_)
        return;
    if (pixels_) {
        if (cacheItem_)
            cacheItem_->removeFromCache();
        colorTable_.reset();
        pixels_.reset();
        lockedPixels_ = nullptr;
        rowBytes_ = 0;
    }
    if (all)
        deleteCopies();
}

bool SBitmapCore::backgroundDecodePending()
{
    std::lock_guard<std::mutex> guard(lock_);
    return asyncPending_;
}

void SBitmapCore::setExternalSource(std::unique_ptr<ExternalPixelSource> source)
{
    externalSource_ = std::move(source);
}

void SBitmapCore::pixelsChanged()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (decoding_) {
        refreshPending_ = true;
    } else {
        changed_ = true;
        changeCount_.fetch_add(1, std::memory_order_acq_rel);
    }
}

void SBitmapCore::addMirror(BitmapMirror& mirror)
{
    if (std::find(mirrors_.begin(), mirrors_.end(), &mirror) == mirrors_.end())
        mirrors_.push_back(&mirror);
}

void SBitmapCore::removeMirror(BitmapMirror& mirror)
{
    std::erase(mirrors_, &mirror);
}

void SBitmapCore::settleDeferred()
{
    bool refresh;
    bool release;
    bool all;
    {
        std::lock_guard<std::mutex> guard(lock_);
        refresh = refreshPending_;
        release = releasePending_;
        all = releasePendingAll_;
        refreshPending_ = releasePending_ = false;
    }
    if (refresh)
        notifyLevelsChanged();
    if (release)
        releasePixels(all);
}

const uint32_t* SBitmapCore::colorEntries()
{
    ensureDecoded();
    return colorTable_ ? colorTable_.get() + 1 : nullptr;
}

void SBitmapCore::checkTransparentBorder()
{
    if (borderChecked_)
        return;
    borderChecked_ = true;
    transparentBorder_ = false;
    if (format_ != Premultiplied32 || int64_t(width_) * height_ > 262144 || width_ == 0 || height_ == 0)
        return;
    lockBits(false);
    if (const uint8_t* base = pixels_.get()) {
        auto alpha = [&](int32_t x, int32_t y) { return base[std::size_t(y) * std::size_t(rowBytes_) + 4 * std::size_t(x) + 3]; };
        bool clear = true;
        for (int32_t x = 0; x < width_ && clear; ++x)
            clear = alpha(x, 0) == 0 && alpha(x, height_ - 1) == 0;
        for (int32_t y = 0; y < height_ && clear; ++y)
            clear = alpha(0, y) == 0 && alpha(width_ - 1, y) == 0;
        transparentBorder_ = clear;
    }
    unlockBits();
}

uint32_t SBitmapCore::textureFlags(uint32_t rendererFlags) const
{
    uint32_t flags = rendererFlags;
    if (!noMips_) {
        if ((width_ | height_) & 1)
            flags |= textureEvenSizes;
        flags ^= textureEvenSizes;
    }
    if (hasAlpha_)
        flags |= textureAlpha;
    return flags;
}

SBitmapCore* SBitmapCore::nextLevelOf(BitmapServices& services)
{
    return nextLevelIn(&services.bitmapCache());
}

SBitmapCore* SBitmapCore::halfSizeLevel()
{
    return nextLevelIn(cacheItem_ ? cacheItem_->cache() : nullptr);
}

SBitmapCore* SBitmapCore::nextLevelIn(BitmapCache* cache)
{
    if (noMips_ || (width_ & 1) || (height_ & 1) || width_ <= 1 || height_ <= 1)
        return nullptr;
    if (nextLevel_)
        return nextLevel_.get();
    auto level = std::make_unique<SBitmapCore>();
    level->format_ = Premultiplied32;
    level->width_ = width_ / 2;
    level->height_ = height_ / 2;
    level->rowBytes_ = 4 * level->width_;
    level->chooseFetch();
    level->parentLevel_ = this;
    level->hasAlpha_ = hasAlpha_;
    level->transparentBorder_ = transparentBorder_;
    level->borderChecked_ = borderChecked_;
    level->cacheItem_ = std::make_unique<LevelItem>(cache, *level);
    nextLevel_ = std::move(level);
    return nextLevel_.get();
}

LanePixel SBitmapCore::reductionPixel(int32_t x, int32_t y) const
{
    if (format_ == Indexed8 || format_ == Rgb555 || format_ == Premultiplied32)
        return fetch_(*this, x, y);
    return {};
}

bool SBitmapCore::regenerateLevel(const PixelBounds* requested)
{
    PixelBounds bounds{0, 0, width_ - 1, height_ - 1};
    if (requested) {
        bounds.xMin = std::max(bounds.xMin, requested->xMin);
        bounds.yMin = std::max(bounds.yMin, requested->yMin);
        bounds.xMax = std::min(bounds.xMax, requested->xMax);
        bounds.yMax = std::min(bounds.yMax, requested->yMax);
    }
    if (bounds.empty() || !parentLevel_)
        return false;
    SBitmapCore* source = parentLevel_;
    int32_t levelsUp = 1;
    while (!source->pixels_ && !source->surfaceBacked_ && source->parentLevel_) {
        source = source->parentLevel_;
        ++levelsUp;
    }
    if (!source->pixels_ && !source->surfaceBacked_) {
        if (levelsUp > 3) {
            SBitmapCore* ancestor = this;
            for (int32_t i = 0; i < levelsUp - 3; ++i)
                ancestor = ancestor->parentLevel_;
            ancestor->regenerateLevel(nullptr);
            source = ancestor;
            levelsUp -= 3;
        } else if (decodeReduced(*this, *source, 1 << levelsUp)) {
            if (cacheItem_)
                cacheItem_->markUsed();
            return true;
        }
    }
    source->lockBits(false);
    if (!source->pixels_) {
        source->unlockBits();
        return false;
    }
    if (!pixels_) {
        const int32_t locks = lockCount_;
        const bool hadNoMips = noMips_;
        createPixels(Premultiplied32, width_, height_, nullptr, false, hadNoMips);
        lockCount_ = locks;
        if (locks > 0)
            lockedPixels_ = pixels_.get();
    }
    hasAlpha_ = source->hasAlpha_;
    if (pixels_)
        reduceFrom(*source, levelsUp, bounds);
    source->unlockBits();
    if (cacheItem_ && pixels_)
        cacheItem_->markUsed();
    return pixels_ != nullptr;
}

void SBitmapCore::reduceFrom(SBitmapCore& source, int32_t levelsUp, const PixelBounds& bounds)
{
    const int32_t scale = 1 << levelsUp;
    const int32_t span = (bounds.xMax - bounds.xMin + 1) * scale;
    std::vector<uint32_t> rows(static_cast<std::size_t>(span) * static_cast<std::size_t>(scale));
    const bool direct = source.format_ == Premultiplied32;
    for (int32_t y = bounds.yMin; y <= bounds.yMax; ++y) {
        for (int32_t r = 0; r < scale; ++r) {
            uint32_t* out = rows.data() + std::size_t(r) * std::size_t(span);
            const int32_t sy = y * scale + r;
            const int32_t sx = bounds.xMin * scale;
            if (direct)
                std::memcpy(out, source.pixels_.get() + std::size_t(sy) * std::size_t(source.rowBytes_) + 4 * std::size_t(sx),
                            std::size_t(span) * 4);
            else
                for (int32_t i = 0; i < span; ++i)
                    out[i] = source.reductionPixel(sx + i, sy).packed();
        }
        reduceRowBlock(rows.data(), span, scale);
        std::memcpy(pixels_.get() + std::size_t(y) * std::size_t(rowBytes_) + 4 * std::size_t(bounds.xMin), rows.data(),
                    std::size_t(span / scale) * 4);
    }
}

void SBitmapCore::invalidateLevels(const PixelBounds& bounds)
{
    PixelBounds part = bounds;
    for (SBitmapCore* level = nextLevel_.get(); level; level = level->nextLevel_.get()) {
        part = {part.xMin >> 1, part.yMin >> 1, part.xMax >> 1, part.yMax >> 1};
        if (level->pixels_)
            level->regenerateLevel(&part);
    }
}

void SBitmapCore::notifyLevelsChanged()
{
    for (SBitmapCore* level = this; level; level = level->nextLevel_.get())
        level->pixelsChanged();
}

void SBitmapCore::deleteCopies()
{
    nextLevel_.reset();
}

void SBitmapCore::markLevelsReleasable()
{
    for (SBitmapCore* level = this; level; level = level->nextLevel_.get())
        level->dropWhenShared_ = true;
}

BitmapHandle::BitmapHandle(SBitmapCore* bitmap) : bitmap_(bitmap)
{
    if (bitmap_)
        bitmap_->handle_ = this;
}

void BitmapHandle::release(bool keepBitmap)
{
    --refCount_;
    if (refCount_ == 1 && bitmap_ && bitmap_->dropWhenShared_)
        bitmap_->releasePixels(false);
    if (refCount_ > 0)
        return;
    if (bitmap_) {
        bitmap_->handle_ = nullptr;
        if (!keepBitmap)
            delete bitmap_;
    }
    delete this;
}

void reduceRowBlock(uint32_t* rows, int32_t width, int32_t count)
{
    // Two lanes per 32-bit sum: four bytes sum to at most 1020, which stays inside each half.
    constexpr uint32_t mask = 0x00FF00FFu;
    // Each pass halves the rows in place: an output word never lies past a word still to be read.
    for (; count > 1; count /= 2) {
        const int32_t half = width / 2;
        for (int32_t r = 0; r < count / 2; ++r) {
            const uint32_t* top = rows + std::size_t(2 * r) * std::size_t(width);
            const uint32_t* bottom = top + width;
            uint32_t* out = rows + std::size_t(r) * std::size_t(half);
            for (int32_t i = 0; i < half; ++i) {
                const uint32_t a = top[2 * i], b = top[2 * i + 1], c = bottom[2 * i], d = bottom[2 * i + 1];
                const uint32_t even = (a & mask) + (b & mask) + (c & mask) + (d & mask);
                const uint32_t odd = ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask);
                out[i] = ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
            }
        }
        width = half;
    }
}

} // namespace display
