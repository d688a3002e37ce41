#pragma once

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"

#include <cstdint>

namespace display {

// A font definition's data in its movie's bytes: the offset table, the glyph shapes, the code
// table and the layout. Empty when the movie holds no bytes for it.
struct FontDefinitionData
{
    const uint8_t* bytes = nullptr;
    int64_t length = 0;

    explicit FontDefinitionData(const SCharacter& font)
    {
        if (font.movie && font.movie->movieBytes() && font.data.present()) {
            bytes = font.movie->movieBytes() + font.data.position;
            length = font.data.length;
        }
    }
    // Little-endian; false beyond the data.
    bool read(int64_t offset, int32_t size, uint32_t& value) const
    {
        if (!bytes || offset < 0 || offset + size > length)
            return false;
        value = 0;
        for (int32_t i = size - 1; i >= 0; --i)
            value = value << 8 | bytes[offset + i];
        return true;
    }
};

} // namespace display
