#include "platform/host/backend/sdl/SdlClipboard.h"

#include <SDL2/SDL.h>

#include <cstdint>

namespace platform::host {

bool SdlClipboard::isValidUtf8(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = uint8_t(bytes[i]);
        size_t length;
        uint32_t code;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool SdlClipboard::hasText()
{
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string SdlClipboard::text()
{
    char* owned = SDL_GetClipboardText();
    if (!owned)
        return std::string();
    std::string text(owned);
    SDL_free(owned);
    if (text.size() > kMaxTextBytes || !isValidUtf8(text))
        return std::string();
    return text;
}

void SdlClipboard::setText(const std::string& text)
{
    SDL_SetClipboardText(text.c_str());
}

} // namespace platform::host
