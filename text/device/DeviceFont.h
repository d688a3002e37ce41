#pragma once

#include "text/device/EFont.h"

#include <cstdint>
#include <memory>

namespace platform::ui {
class Font;
}

namespace text {

class DeviceTextField;
class DeviceTextPlayer;

// The font of a format drawn with the device's fonts: the name and the UIFont resolved for it,
// kept until the format's flags or the names change.
class DeviceFont final : public EFont
{
public:
    using PlatformFont = std::shared_ptr<const platform::ui::Font>;

    explicit DeviceFont(ECharFormat* owner) : EFont(owner) {}

    void release() override { delete this; }
    void setName(const char* name, int32_t contentVersion) override;
    void copyFrom(const EFont& other) override;
    void invalidate() override;

    const PlatformFont& platformFont() const { return platformFont_; }
    uint32_t styleFlags() const { return styleFlags_; }
    // Holds the font (unless it is the one held), remembers the flags it was resolved for, and
    // invalidates the owner's metrics.
    void setPlatformFont(PlatformFont font, uint32_t styleFlags);

    // The owner's size in points for this field: twips to points, the field's raster divisor
    // for embedded fonts, then the field's horizontal scale.
    int32_t pointSize(const DeviceTextPlayer* player, const DeviceTextField* field, int32_t contentVersion) const;
    // The UIFont for the owner's name list, or the language's fallback font; null only when the
    // platform has no font at all.
    const PlatformFont& resolve(DeviceTextPlayer* player, const DeviceTextField* field, int32_t contentVersion);

private:
    ~DeviceFont() override = default;

    PlatformFont platformFont_;
    uint32_t styleFlags_ = 0;
};

} // namespace text
