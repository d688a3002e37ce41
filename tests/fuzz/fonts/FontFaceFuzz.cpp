#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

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

int countName(void* context, const uint16_t*, uint32_t count, int, int)
{
    *static_cast<uint32_t*>(context) += count;
    return 1;
}

} // namespace

// Source, face, character map, metrics, kerning and names of every face of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 0x7fffffff)
        return 0;
    fonts::EngineAllocator allocator{fuzzAllocate, fuzzReallocate, fuzzFree, nullptr};
    fonts::EngineError error = 0;
    uint32_t faces = 0;
    fonts::FontSource* source =
        fonts::FontSource::createFromMemory(&allocator, &error, data, uint32_t(size), 0, &faces);
    if (!source)
        return 0;
    for (uint32_t index = 0; index < faces && index < 4; ++index) {
        error = 0;
        fonts::FontFace* face = fonts::FontFace::create(&allocator, &error, source, index);
        if (!face)
            continue;
        for (uint32_t code : {0x20u, 0x41u, 0xE9u, 0x391u, 0x4E00u, 0xFFFDu, 0x1F600u}) {
            const uint32_t glyph = face->glyphForChar(&error, code);
            face->advanceWidth(&error, glyph);
            face->leftSideBearing(&error, glyph);
            face->advanceHeight(&error, glyph);
            face->verticalOriginY(&error, glyph);
            face->pixelAdvance(&error, glyph, 12);
            face->variantGlyph(&error, code, 0xFE0F);
            int32_t x = 0, y = 0;
            face->kerning(&error, glyph, glyph + 1, &x, &y);
        }
        face->symbolCharCode(&error, 0x41);
        uint32_t units = 0;
        face->familyNames(&error, countName, &units);
        face->isVornkitBuilt();
        face->purgeTableData();
        fonts::FontFace::destroy(face);
    }
    source->destroy(source);
    return 0;
}
