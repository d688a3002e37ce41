#include "text/device/DeviceTextPlayer.h"

#include <utility>

namespace text {

DeviceTextPlayer::~DeviceTextPlayer() = default;

DeviceTextPlayer::PlatformFont DeviceTextPlayer::findCachedFont(const std::string& family, float size, uint32_t style)
{
    for (int32_t i = 0; i < count_; ++i) {
        if (items_[i].family != family || items_[i].size != size || items_[i].style != style)
            continue;
        CacheItem hit = std::move(items_[i]);
        for (int32_t j = i; j > 0; --j)
            items_[j] = std::move(items_[j - 1]);
        items_[0] = std::move(hit);
        return items_[0].font;
    }
    return nullptr;
}

void DeviceTextPlayer::cacheFont(const PlatformFont& font, const std::string& family, float size, uint32_t style)
{
    if (count_ < kCachedFonts)
        ++count_;
    for (int32_t j = count_ - 1; j > 0; --j)
        items_[j] = std::move(items_[j - 1]);
    items_[0] = CacheItem{font, family, size, style, nullptr};
}

int32_t DeviceTextPlayer::indexOf(const platform::ui::Font* font, uint32_t style, float size) const
{
    for (int32_t i = 0; i < count_; ++i) {
        if (items_[i].font.get() == font && items_[i].style == style && items_[i].size == size)
            return i;
    }
    return -1;
}

fonts::FontFace* DeviceTextPlayer::findEngineFont(const platform::ui::Font* font, uint32_t style, float size) const
{
    const int32_t index = indexOf(font, style, size);
    return index >= 0 ? items_[index].engineFont : nullptr;
}

void DeviceTextPlayer::setEngineFont(const platform::ui::Font* font, uint32_t style, float size,
                                     fonts::FontFace* face)
{
    const int32_t index = indexOf(font, style, size);
    if (index >= 0)
        items_[index].engineFont = face;
}

void DeviceTextPlayer::setLastFormat(const ECharFormat& format)
{
    if (!lastFormat_)
        lastFormat_ = std::make_unique<ECharFormat>(format);
    else
        *lastFormat_ = format;
}

} // namespace text
