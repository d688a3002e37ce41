// Hinted TrueType glyphs of Liberation Sans in the compatibility mode at 12 to 16 pixels per em:
// the engine's interpreter beside FreeType's loading the same glyphs with hinting.
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeScaler.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace fonts;

constexpr const char* kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr uint32_t kHintedGlyphCount = 400;

void* hintAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* hintReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void hintFree(EngineAllocator*, void* block)
{
    std::free(block);
}

EngineAllocator gHintAllocator{hintAllocate, hintReallocate, hintFree, nullptr};

const std::vector<uint8_t>& liberationBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(kLiberationSans, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

void ignoreElement(OutlineSink*, const OutlineElement*) {}

void BM_EngineHintedGlyphs(benchmark::State& state)
{
    const auto& bytes = liberationBytes();
    EngineError error = 0;
    FontSource* source =
        FontSource::createFromMemory(&gHintAllocator, &error, bytes.data(), uint32_t(bytes.size()), 0, nullptr);
    FontFace* face = source ? FontFace::create(&gHintAllocator, &error, source, 0) : nullptr;
    TrueTypeScaler* scaler = face ? TrueTypeScaler::open(&gHintAllocator, &error, face) : nullptr;
    if (scaler == nullptr) {
        state.SkipWithError("Liberation Sans did not open");
        return;
    }
    scaler->setRenderMode(1);
    scaler->setFlags(1);
    OutlineSink sink{ignoreElement, ignoreElement, ignoreElement, ignoreElement, {}, {}};
    const int32_t ppem = int32_t(state.range(0));
    const TrueTypeGlyphRequest request{ppem << 16, 0, 0, ppem << 16, {0x10000, 0, 0, -0x10000}, 0, 0};
    for (auto _ : state) {
        for (uint32_t glyph = 0; glyph < kHintedGlyphCount; ++glyph) {
            int32_t x = 0, y = 0;
            benchmark::DoNotOptimize(scaler->runGlyph(glyph, request, &sink, &x, &y));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHintedGlyphCount);
    scaler->release();
    FontFace::destroy(face);
    source->destroy(source);
}
BENCHMARK(BM_EngineHintedGlyphs)->DenseRange(12, 16, 1);

void BM_FreeTypeHintedGlyphs(benchmark::State& state)
{
    const auto& bytes = liberationBytes();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
        state.SkipWithError("Liberation Sans did not open");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Char_Size(face, 0, state.range(0) * 64, 72, 72);
    for (auto _ : state) {
        for (uint32_t glyph = 0; glyph < kHintedGlyphCount; ++glyph)
            benchmark::DoNotOptimize(FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kHintedGlyphCount);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeHintedGlyphs)->DenseRange(12, 16, 1);

} // namespace
