#include "platform/ios/views/RestrictMap.h"

#include <cstring>

namespace platform {

RestrictMap::RestrictMap(std::u16string_view restrict, bool enabled) : enabled_(enabled)
{
    if (restrict.empty())
        return;
    map_ = std::make_unique<uint8_t[]>(kMapSize);
    std::memset(map_.get(), 0, kMapSize);
    if (restrict.front() == u'^')
        setAll(true);
    bool allow = true;
    bool escaped = false;
    bool rangePending = false;
    uint32_t previous = 0;
    for (char16_t c : restrict) {
        if (!escaped) {
            if (c == u'-') {
                rangePending = true;
                continue;
            }
            if (c == u'\\') {
                escaped = true;
                continue;
            }
            if (c == u'^') {
                allow = !allow;
                continue;
            }
        }
        escaped = false;
        if (rangePending) {
            // A 32-bit index, so that a range ending at U+FFFF ends.
            for (uint32_t code = previous; code <= c; ++code)
                setCode(char16_t(code), allow);
            rangePending = false;
            previous = 0;
        } else {
            setCode(c, allow);
            previous = c;
        }
    }
}

bool RestrictMap::isCharAvailable(char16_t code, bool ignoreCase) const
{
    if (!enabled_)
        return true;
    if (!map_)
        return false;
    if (map_[code >> 3] & (1u << (code & 7)))
        return true;
    if (!ignoreCase)
        return false;
    if (code >= u'a' && code <= u'z')
        return isCharAvailable(char16_t(code - u'a' + u'A'), false);
    if (code >= u'A' && code <= u'Z')
        return isCharAvailable(char16_t(code - u'A' + u'a'), false);
    return false;
}

void RestrictMap::setCode(char16_t code, bool on)
{
    if (!map_)
        return;
    if (on)
        map_[code >> 3] |= uint8_t(1u << (code & 7));
    else
        map_[code >> 3] &= uint8_t(~(1u << (code & 7)));
}

void RestrictMap::setAll(bool on)
{
    if (map_)
        std::memset(map_.get(), on ? 0xFF : 0, kMapSize);
}

} // namespace platform
