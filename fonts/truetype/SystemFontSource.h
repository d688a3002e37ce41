#pragma once

#include "fonts/core/EngineError.h"
#include "fonts/core/FontSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::cg {
class Font;
}

namespace fonts {

struct FontFace;
struct FontKey;

// A font installed on the device, known by PostScript name. Tables are copied from the platform
// on first use and cached until the engine purges them.
struct SystemFontSource : FontSource
{
    struct CachedTable
    {
        uint32_t tag;
        std::vector<uint8_t>* data; // owned
        int32_t mappedBlocks;
        CachedTable* next;
    };

    uint16_t* name; // owned, through the engine allocator
    uint32_t nameLength;
    CachedTable* tables; // newest first

    // `unused` is not read. Fails with platformFontFailed for an unknown name, badFontData for a
    // font without "CFF " or "glyf" outlines.
    static FontSource* createSystemFont(EngineAllocator* allocator, EngineError* error, void* unused,
                                        const FontKey* key);
    std::unique_ptr<platform::cg::Font> openPlatformFont(EngineError* error) const;
};

// A new platform font for a system source (true), nothing for a memory source (false).
bool platformFontOf(FontSource* source, std::unique_ptr<platform::cg::Font>* font);
bool platformFontOf(FontFace* face, std::unique_ptr<platform::cg::Font>* font);

} // namespace fonts
