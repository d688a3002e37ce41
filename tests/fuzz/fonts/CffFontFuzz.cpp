#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void* fuzzAllocate(fonts::EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* fuzzReallocate(fonts::EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void fuzzFree(fonts::EngineAllocator*, void* block)
{
    std::free(block);
}

void* fuzzGrow(fonts::OutputAllocator*, void* block, uint64_t size, const int32_t*)
{
    // Refuse absurd bitmaps instead of exhausting the fuzzer's memory.
    return size > (64u << 20) ? nullptr : std::realloc(block, size ? size : 1);
}

} // namespace

// A bare CFF font: its DICTs, INDEXes, FD selection and the first glyphs' charstrings, as outlines of
// every kind and as bitmaps in every render mode, hinted and darkened.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 0x7fffffff)
        return 0;
    fonts::EngineAllocator allocator{fuzzAllocate, fuzzReallocate, fuzzFree, nullptr};
    fonts::OutputAllocator output{fuzzGrow};
    fonts::EngineError error = 0;
    fonts::FontTable* table = fonts::FontTable::createOverMemory(&allocator, &error, data, uint32_t(size));
    if (!table)
        return 0;
    fonts::GlyphScaler* scaler = fonts::GlyphScaler::createForBareCff(&allocator, &error, table, &output, 1, 3);
    if (scaler) {
        fonts::GlyphOutline outline{};
        fonts::GlyphBitmap bitmap{};
        const uint32_t glyphs = scaler->glyphCount() < 6 ? scaler->glyphCount() : 6;
        const fonts::GlyphTransform transforms[] = {{12 << 16, 0, 0, -(12 << 16), 0x8000, 0x4000},
                                                    {300 << 16, 200 << 16, -(100 << 16), 90 << 16, 0, 0}};
        for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
            for (int32_t kind = 0; kind < 4; ++kind) {
                error = 0;
                scaler->setOutlineType(&error, kind);
                scaler->getOutline(&error, glyph, transforms[kind & 1], &outline);
            }
            for (int32_t mode = 0; mode < 3; ++mode) {
                error = 0;
                scaler->setRenderMode(&error, mode);
                scaler->getBitmap(&error, glyph, transforms[0], &bitmap);
            }
        }
        std::free(outline.buffer);
        std::free(bitmap.buffer);
        fonts::GlyphScaler::destroy(scaler);
    }
    fonts::FontTable::release(table);
    return 0;
}
