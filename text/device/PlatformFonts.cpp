#include "text/device/PlatformFonts.h"

#include "fonts/layout/PostScriptNameMapper.h"
#include "platform/host/uikit/Font.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/ECharFormat.h"

#include <string>

namespace text {

uint32_t platformStyleOf(uint32_t formatFlags)
{
    return ((formatFlags & ECharFormat::kItalic) ? kStyleItalic : 0u) |
           ((formatFlags & ECharFormat::kBold) ? kStyleBold : 0u);
}

bool isValidUtf8(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        int extra;
        uint32_t code;
        if (lead < 0x80)
            continue;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

PlatformFont makePlatformFont(const char* family, uint32_t style, float size)
{
    if (!family)
        return nullptr;
    const char* postScriptName =
        fonts::postScriptNameFor(family, (style & kStyleBold) ? 1 : 0, (style & kStyleItalic) ? 1 : 0);
    if (!postScriptName || !isValidUtf8(postScriptName))
        return nullptr;
    if (auto font = platform::ui::Font::fontWithName(postScriptName, size))
        return font;
    return platform::ui::Font::systemFontOfSize(size);
}

PlatformFont tryPlatformFont(DeviceTextPlayer* player, const char* family, uint32_t style, float size)
{
    if (player && family) {
        if (auto cached = player->findCachedFont(family, size, style))
            return cached;
    }
    PlatformFont font = makePlatformFont(family, style, size);
    if (font && player)
        player->cacheFont(font, family, size, style);
    return font;
}

bool FontAvailabilityChecker::isFontAvailable(const char* name) const
{
    return makePlatformFont(name, 0, 12) != nullptr;
}

} // namespace text
