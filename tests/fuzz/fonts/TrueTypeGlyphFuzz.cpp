#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeScaler.h"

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

void ignore(fonts::OutlineSink*, const fonts::OutlineElement*) {}

} // namespace

// A glyf font: its tables, its font and control-value programs, and the first glyphs with their
// programs, hinted in monochrome and in the compatibility mode, upright and rotated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 0x7fffffff)
        return 0;
    fonts::EngineAllocator allocator{fuzzAllocate, fuzzReallocate, fuzzFree, nullptr};
    fonts::EngineError error = 0;
    uint32_t faces = 0;
    fonts::FontSource* source = fonts::FontSource::createFromMemory(&allocator, &error, data, uint32_t(size), 0, &faces);
    if (!source)
        return 0;
    fonts::FontFace* face = fonts::FontFace::create(&allocator, &error, source, 0);
    if (face) {
        fonts::TrueTypeScaler* scaler = fonts::TrueTypeScaler::open(&allocator, &error, face);
        if (scaler) {
            fonts::OutlineSink sink{ignore, ignore, ignore, ignore, {}, {}};
            const fonts::TrueTypeGlyphRequest requests[] = {
                {12 << 16, 0, 0, 12 << 16, {0x10000, 0, 0, -0x10000}, 0, 0},
                {9 << 16, 0, 3 << 16, 14 << 16, {0, 0x10000, -0x10000, 0}, 5 << 16, 7 << 16},
            };
            const uint32_t glyphs = scaler->glyphCount() < 24 ? scaler->glyphCount() : 24;
            for (int32_t mode : {0, 1}) {
                scaler->setRenderMode(mode);
                scaler->setFlags(1);
                for (const auto& request : requests) {
                    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
                        int32_t x = 0, y = 0;
                        scaler->runGlyph(glyph, request, &sink, &x, &y);
                    }
                }
            }
            scaler->release();
        }
        fonts::FontFace::destroy(face);
    }
    source->destroy(source);
    return 0;
}
