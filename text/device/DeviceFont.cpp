#include "text/device/DeviceFont.h"

#include "platform/host/uikit/Font.h"
#include "text/device/DeviceFontNames.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/ECharFormat.h"
#include "text/device/PlatformFonts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace text {

namespace {

constexpr size_t kMaxCandidateLength = 255;

// The font tried when no name of the list gave one.
const char* fallbackFamily(const ECharFormat& format, const DeviceTextField* field, int32_t contentVersion)
{
    constexpr const char* kTimes = "Times New Roman";
    if (contentVersion <= 5)
        return (format.flags & ECharFormat::kJapanese) ? "Hiragino Kaku Gothic ProN" : kTimes;
    switch (field ? field->textLanguage() : 0) {
    case DeviceTextField::kJapanese:
        return "Hiragino Kaku Gothic ProN";
    case DeviceTextField::kKorean:
        return "AppleGothic";
    case DeviceTextField::kSimplifiedChinese:
        return "Heiti SC";
    case DeviceTextField::kTraditionalChinese:
        return "Heiti TC";
    default:
        return kTimes;
    }
}

} // namespace

void DeviceFont::setName(const char* name, int32_t contentVersion)
{
    invalidate();
    EFont::setName(name, contentVersion);
}

void DeviceFont::copyFrom(const EFont& other)
{
    copyNames(other);
    invalidate();
}

void DeviceFont::invalidate()
{
    platformFont_.reset();
}

void DeviceFont::setPlatformFont(PlatformFont font, uint32_t styleFlags)
{
    if (font == platformFont_)
        return;
    platformFont_ = std::move(font);
    styleFlags_ = styleFlags;
    owner()->invalidateMetrics();
}

int32_t DeviceFont::pointSize(const DeviceTextPlayer* player, const DeviceTextField* field,
                              int32_t contentVersion) const
{
    const int32_t size = owner()->size;
    int32_t points = size < 0 ? -size : size / 10;
    if (field && field->usesEmbeddedFonts() && contentVersion >= 13 && field->rasterScale() >= 1)
        points /= field->rasterScale();
    // Without a field the size goes from twips to points unscaled.
    const double scaleX = field ? field->deviceScaleX() : 1.0 / 20;
    int32_t result;
    if (contentVersion >= 8 && player && player->isSwf8OrLater()) {
        result = int32_t(lrintf(float(points) * float(scaleX)));
    } else {
        const int64_t fixedScale = std::llround(scaleX * 65536);
        result = int32_t(int64_t(points) * fixedScale / 65536);
    }
    if (contentVersion >= 8 && result == 0)
        result = 1;
    return result;
}

const DeviceFont::PlatformFont& DeviceFont::resolve(DeviceTextPlayer* player, const DeviceTextField* field,
                                                    int32_t contentVersion)
{
    const ECharFormat& format = *owner();
    if (platformFont_ && styleFlags_ == format.flags)
        return platformFont_;
    const float size = float(pointSize(player, field, contentVersion));
    const uint32_t style = platformStyleOf(format.flags);
    const player::SkellanString& stored = nameFor(contentVersion);
    const std::string names = mapDeviceFontName(stored.text() ? stored.text() : "");

    PlatformFont found;
    // Each name of a comma-separated list, spaces kept.
    for (size_t start = 0; !found && start <= names.size();) {
        size_t end = names.find(',', start);
        if (end == std::string::npos)
            end = names.size();
        if (end > start)
            found = tryPlatformFont(player, names.substr(start, std::min(end - start, kMaxCandidateLength)).c_str(),
                                    style, size);
        start = end + 1;
    }
    if (!found)
        found = tryPlatformFont(player, fallbackFamily(format, field, contentVersion), style, size);
    setPlatformFont(std::move(found), format.flags);
    return platformFont_;
}

} // namespace text
