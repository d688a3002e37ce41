// The engine's glyph lookups, advances and face opening over DejaVu Sans, beside FreeType's doing
// the same work on the same bytes, and a font cache hit.
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontKey.h"
#include "fonts/core/FontSource.h"
#include "fonts/layout/FontCache.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace fonts;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void* benchAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* benchReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void benchFree(EngineAllocator*, void* block)
{
    std::free(block);
}

EngineAllocator gAllocator{benchAllocate, benchReallocate, benchFree, nullptr};

const std::vector<uint8_t>& fontBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(kFontPath, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

// Latin text with some Greek and Cyrillic: the codes a layout asks for.
const std::vector<uint32_t>& sampleCodes()
{
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> out;
        for (uint32_t c = 0x20; c < 0x7F; ++c)
            out.push_back(c);
        for (uint32_t c = 0xC0; c < 0x180; ++c)
            out.push_back(c);
        for (uint32_t c = 0x391; c < 0x3C9; ++c)
            out.push_back(c);
        for (uint32_t c = 0x410; c < 0x450; ++c)
            out.push_back(c);
        return out;
    }();
    return codes;
}

struct EngineFace
{
    EngineFace()
    {
        EngineError error = 0;
        source = FontSource::createFromMemory(&gAllocator, &error, fontBytes().data(), uint32_t(fontBytes().size()), 0,
                                              nullptr);
        face = FontFace::create(&gAllocator, &error, source, 0);
    }
    ~EngineFace()
    {
        FontFace::destroy(face);
        source->destroy(source);
    }
    FontSource* source;
    FontFace* face;
};

struct FreeTypeFace
{
    FreeTypeFace()
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, fontBytes().data(), FT_Long(fontBytes().size()), 0, &face);
    }
    ~FreeTypeFace()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library;
    FT_Face face;
};

void EngineGlyphForChar(benchmark::State& state)
{
    EngineFace engine;
    EngineError error = 0;
    for (auto _ : state) {
        for (uint32_t code : sampleCodes())
            benchmark::DoNotOptimize(engine.face->glyphForChar(&error, code));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * sampleCodes().size()));
}
BENCHMARK(EngineGlyphForChar);

void FreeTypeGetCharIndex(benchmark::State& state)
{
    FreeTypeFace freeType;
    for (auto _ : state) {
        for (uint32_t code : sampleCodes())
            benchmark::DoNotOptimize(FT_Get_Char_Index(freeType.face, code));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * sampleCodes().size()));
}
BENCHMARK(FreeTypeGetCharIndex);

void EngineAdvanceWidth(benchmark::State& state)
{
    EngineFace engine;
    EngineError error = 0;
    for (auto _ : state) {
        for (uint32_t glyph = 0; glyph < 2000; ++glyph)
            benchmark::DoNotOptimize(engine.face->advanceWidth(&error, glyph));
    }
    state.SetItemsProcessed(int64_t(state.iterations() * 2000));
}
BENCHMARK(EngineAdvanceWidth);

void FreeTypeGetAdvance(benchmark::State& state)
{
    FreeTypeFace freeType;
    for (auto _ : state) {
        for (FT_UInt glyph = 0; glyph < 2000; ++glyph) {
            FT_Fixed advance = 0;
            FT_Get_Advance(freeType.face, glyph, FT_LOAD_NO_SCALE, &advance);
            benchmark::DoNotOptimize(advance);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * 2000));
}
BENCHMARK(FreeTypeGetAdvance);

void EngineOpenFace(benchmark::State& state)
{
    for (auto _ : state) {
        EngineFace engine;
        benchmark::DoNotOptimize(engine.face);
    }
}
BENCHMARK(EngineOpenFace);

void FreeTypeNewMemoryFace(benchmark::State& state)
{
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, fontBytes().data(), FT_Long(fontBytes().size()), 0, &face);
        benchmark::DoNotOptimize(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeNewMemoryFace);

void FontCacheHit(benchmark::State& state)
{
    EngineError error = 0;
    FontCache* cache = FontCache::create(&gAllocator, &error, nullptr);
    const std::u16string family = u"Arial";
    const FontKey key{reinterpret_cast<const uint16_t*>(family.data()), int32_t(family.size()), 0, 0};
    if (!FontCache::findFont(&error, cache, key)) {
        state.SkipWithError("no font stands in for Arial");
        FontCache::destroy(cache);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FontCache::findFont(&error, cache, key));
    FontCache::destroy(cache);
}
BENCHMARK(FontCacheHit);

} // namespace

BENCHMARK_MAIN();
