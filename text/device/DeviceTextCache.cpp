#include "text/device/DeviceTextCache.h"

#include "display/ColorTransform.h"
#include "text/device/ApplyToColor.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/ECharFormat.h"
#include "text/device/EDevice.h"
#include "text/device/EFont.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace text {

namespace {

display::SRECT makeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    display::SRECT rect;
    rect.xmin = left;
    rect.xmax = right;
    rect.ymin = top;
    rect.ymax = bottom;
    return rect;
}

} // namespace

DeviceTextCache::DeviceTextCache(EDevice* device, DeviceTextPlayer* player, DeviceTextRenderer* renderer)
    : device_(device), player_(player), renderer_(renderer)
{
    if (device_)
        device_->setDeviceText(this);
    if (!renderer_)
        return;
    DeviceTextCache*& head = renderer_->textCaches();
    next_ = head;
    if (head)
        head->previous_ = this;
    head = this;
}

DeviceTextCache::~DeviceTextCache()
{
    fonts_.clear();
    currentFont_ = nullptr;
    clear();
    unlinkFromRenderer();
    if (device_)
        device_->forgetDeviceText();
}

void DeviceTextCache::unlinkFromRenderer()
{
    if (!renderer_)
        return;
    if (previous_)
        previous_->next_ = next_;
    else if (renderer_->textCaches() == this)
        renderer_->textCaches() = next_;
    if (next_)
        next_->previous_ = previous_;
    next_ = previous_ = nullptr;
}

void DeviceTextCache::destroyAll(DeviceTextRenderer& renderer)
{
    while (DeviceTextCache* cache = renderer.textCaches())
        delete cache;
}

std::list<DeviceTextEntry>::iterator DeviceTextCache::find(const DeviceTextEntry* entry)
{
    return std::find_if(entries_.begin(), entries_.end(), [entry](const DeviceTextEntry& e) { return &e == entry; });
}

void DeviceTextCache::clear()
{
    for (DeviceTextEntry& entry : entries_) {
        if (renderer_ && entry.texture)
            renderer_->releaseTexture(entry.texture);
    }
    entries_.clear();
    totalArea_ = 0;
}

void DeviceTextCache::evict(int64_t newArea, int64_t budget)
{
    while (!entries_.empty() && budget < newArea + totalArea_)
        remove(&entries_.back());
}

void DeviceTextCache::remove(DeviceTextEntry* entry)
{
    auto it = find(entry);
    if (it == entries_.end())
        return;
    totalArea_ -= int64_t(it->width) * it->height;
    if (renderer_ && it->texture)
        renderer_->releaseTexture(it->texture);
    entries_.erase(it);
}

void DeviceTextCache::moveToFront(DeviceTextEntry* entry)
{
    auto it = find(entry);
    if (it != entries_.end() && it != entries_.begin())
        entries_.splice(entries_.begin(), entries_, it);
}

DeviceTextEntry* DeviceTextCache::findEntry(const std::string* text8, const std::u16string* text16,
                                            int32_t contentVersion)
{
    if (entries_.empty())
        return nullptr;
    const DeviceTextFont* font = currentFont(contentVersion);
    for (DeviceTextEntry& entry : entries_) {
        if (entry.font != font)
            continue;
        if (text8 && entry.hasText8 && entry.text8 == *text8)
            return &entry;
        if (text16 && entry.hasText16 && entry.text16 == *text16)
            return &entry;
    }
    return nullptr;
}

const DeviceTextFont* DeviceTextCache::currentFont(int32_t contentVersion)
{
    if (currentFont_)
        return currentFont_;
    const ECharFormat* format = player_ ? player_->lastFormat() : nullptr;
    if (!format)
        return nullptr;
    DeviceTextFont wanted;
    const player::SkellanString& name = format->font->nameFor(contentVersion);
    wanted.name.assign(name.text() ? name.text() : "", size_t(name.length()));
    wanted.style = uint16_t(format->flags & (ECharFormat::kBold | ECharFormat::kItalic));
    wanted.size = int16_t(format->size);
    int32_t ascent = 0, descent = 0, size = 0;
    if (device_)
        device_->deviceFontMetrics(&ascent, &descent, &size);
    wanted.ascent = int16_t(ascent);
    wanted.descent = int16_t(descent);
    for (const DeviceTextFont& font : fonts_) {
        if (font.size == wanted.size && font.style == wanted.style && font.ascent == wanted.ascent &&
            font.descent == wanted.descent && font.name == wanted.name)
            return currentFont_ = &font;
    }
    fonts_.push_front(std::move(wanted));
    return currentFont_ = &fonts_.front();
}

void DeviceTextCache::clearScratch(DeviceBitmap& bitmap, const display::SRECT& rect)
{
    const int32_t top = std::max(rect.ymin, 0);
    const int32_t bottom = std::min(rect.ymax, bitmap.height());
    if (top >= bottom || !bitmap.lockPixels())
        return;
    for (int32_t row = top; row < bottom; ++row) {
        const int32_t stored = bitmap.bottomUp() ? bitmap.height() - 1 - row : row;
        std::memset(bitmap.pixels() + int64_t(stored) * bitmap.rowBytes(), 0, size_t(bitmap.rowBytes()));
    }
    bitmap.unlockPixels();
}

void DeviceTextCache::drawEntry(DeviceTextEntry& entry, const display::SRECT& rect, uint32_t color,
                                const display::SRECT& clip)
{
    if (!renderer_)
        return;
    const display::SRECT visible = display::rectIntersect(rect, clip);
    if (visible.isEmpty() || visible.xmin >= visible.xmax || visible.ymin >= visible.ymax)
        return;
    const int32_t scale = player_ ? player_->mainRasterScale() : 1;
    display::MATRIX matrix;
    matrix.a = matrix.d = scale * 65536;
    const float left = float(visible.xmin), right = float(visible.xmax);
    const float top = float(visible.ymin), bottom = float(visible.ymax);
    const float u0 = float(visible.xmin - rect.xmin), u1 = float(visible.xmax - rect.xmin);
    const float v0 = float(visible.ymin - rect.ymin), v1 = float(visible.ymax - rect.ymin);
    const DeviceTextVertex vertices[4] = {
        {left, top, u0, v0, color},
        {right, top, u1, v0, color},
        {right, bottom, u1, v1, color},
        {left, bottom, u0, v1, color},
    };
    static constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};
    renderer_->setTextState(matrix, entry, rect, visible, color);
    renderer_->drawIndexed(vertices, 4, kIndices, 6);
}

void DeviceTextCache::drawText(DeviceBitmap& scratch, int32_t x, int32_t y, const EChar* chars, int32_t count,
                               uint32_t color, int32_t contentVersion, const display::SRECT& clipRect,
                               const display::SRECT& boundsRect)
{
    if (!player_ || !renderer_ || !device_ || count <= 0 ||
        (scratch.kind() != DeviceBitmap::kOpaque && scratch.kind() != DeviceBitmap::kAlpha))
        return;

    // 1-3: the box the run is rasterized in, cut to the scratch bitmap when it does not fit.
    const int32_t scratchWidth = scratch.width(), scratchHeight = scratch.height();
    const int32_t runWidth = device_->deviceMeasureRun(chars, count, contentVersion, nullptr);
    int32_t ascent = 0, descent = 0, size = 0;
    device_->deviceFontMetrics(&ascent, &descent, &size);
    const int32_t boxWidth = runWidth + (ascent + descent) / 4;
    const int32_t boxHeight = ascent + descent + 8;
    display::SRECT box = display::rectIntersect(makeRect(x, y - ascent, x + boxWidth, y + descent + 8), boundsRect);
    if (box.isEmpty())
        return;
    const bool clipped = scratchWidth < boxWidth || scratchHeight < boxHeight;
    if (clipped) {
        box.xmin = std::max(box.xmin, 0);
        box.ymin = std::max(box.ymin, 0);
        box.xmax = std::min(box.xmax, box.xmin + scratchWidth);
        box.ymax = std::min(box.ymax, box.ymin + scratchHeight);
    }
    const int32_t width = box.xmax - box.xmin, height = box.ymax - box.ymin;
    if (width <= 0 || height <= 0)
        return;
    const int32_t originX = x - box.xmin, originY = y - box.ymin;

    // 4: the key.
    const bool narrowKey = contentVersion <= 5 || EDevice::isAscii(chars, count);
    std::string text8;
    std::u16string text16;
    if (narrowKey)
        text8 = EDevice::runToText(chars, count, contentVersion);
    else
        text16 = EDevice::runToUtf16(chars, count);

    // 5: the colour goes through the field's transform here; the run itself is drawn untransformed.
    DeviceTextField* field = device_->owner();
    const display::ColorTransform savedTransform = field ? field->colorTransform() : display::ColorTransform();
    const uint32_t drawColor = applyToColor(savedTransform, color);
    if (field)
        field->setColorTransform(display::ColorTransform());
    auto restoreTransform = [&]() {
        if (field)
            field->setColorTransform(savedTransform);
    };

    // 6: a cached texture of the same run.
    if (DeviceTextEntry* entry =
            findEntry(narrowKey ? &text8 : nullptr, narrowKey ? nullptr : &text16, contentVersion)) {
        const bool sameCut = !entry->clipped || (clipped && entry->clipX == box.xmin && entry->clipY == box.ymin &&
                                                 entry->width == width && entry->height == height);
        if (sameCut && renderer_->isTextureValid(entry->texture)) {
            const int32_t left = x - entry->offsetX, top = y - entry->offsetY;
            drawEntry(*entry, makeRect(left, top, left + entry->width, top + entry->height), drawColor, clipRect);
            moveToFront(entry);
            restoreTransform();
            return;
        }
        remove(entry);
    }

    // 7-9: room for the new texture, then the run in white and its coverage.
    if (totalArea_ != 0)
        evict(int64_t(width) * height, int64_t(scratchWidth) * scratchHeight);
    clearScratch(scratch, makeRect(0, 0, width, height));
    DeviceBitmap* boundTarget = device_->target();
    device_->setTarget(&scratch);
    device_->deviceDrawRun(chars, count, 0xffffffff, contentVersion, originX, originY);
    device_->setTarget(boundTarget);
    restoreTransform();

    std::unique_ptr<uint8_t[]> coverage(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
    if (!coverage || !scratch.lockPixels())
        return;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t stored = scratch.bottomUp() ? scratchHeight - 1 - row : row;
        const uint8_t* pixel = scratch.pixels() + int64_t(stored) * scratch.rowBytes();
        for (int32_t column = 0; column < width; ++column)
            coverage[size_t(row) * size_t(width) + size_t(column)] = pixel[4 * column + 1];
    }
    scratch.unlockPixels();

    // 10: the texture, cached at the front and drawn. A texture the renderer cannot make leaves
    // the run undrawn and uncached.
    entries_.emplace_front();
    DeviceTextEntry& entry = entries_.front();
    entry.texture = renderer_->createTexture(entry);
    if (!entry.texture ||
        !renderer_->allocateTexture(entry.texture, width, height, DeviceTextRenderer::kAlpha8Format)) {
        if (entry.texture)
            renderer_->releaseTexture(entry.texture);
        entries_.pop_front();
        return;
    }
    renderer_->uploadTexture(entry.texture, makeRect(0, 0, width, height), coverage.get(), width);
    entry.font = currentFont(contentVersion);
    entry.hasText8 = narrowKey;
    entry.text8 = std::move(text8);
    entry.hasText16 = !narrowKey;
    entry.text16 = std::move(text16);
    entry.clipped = clipped;
    entry.clipX = clipped ? box.xmin : 0;
    entry.clipY = clipped ? box.ymin : 0;
    entry.offsetX = int16_t(originX);
    entry.offsetY = int16_t(originY);
    entry.width = int16_t(width);
    entry.height = int16_t(height);
    totalArea_ += int64_t(width) * height;
    drawEntry(entry, box, drawColor, clipRect);
}

} // namespace text
