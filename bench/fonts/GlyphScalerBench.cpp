// The glyph scaler's CFF outlines (1024 ppem, as the player asks) and grey bitmaps (12 to 48 px)
// beside FreeType loading and decomposing or rendering the same glyphs from the same bytes. CJK
// glyphs come from Noto Sans CJK when it is installed (skipped otherwise); Latin ones from Nimbus
// Sans (fonts-urw-base35).
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/scaler/GlyphBitmap.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace fonts;

constexpr const char* kCjkPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kLatinPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr uint32_t kGlyphs = 1000;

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

void* benchGrow(OutputAllocator*, void* block, uint64_t size, const int32_t*)
{
    return std::realloc(block, size ? size : 1);
}

EngineAllocator gAllocator{benchAllocate, benchReallocate, benchFree, nullptr};
OutputAllocator gOutput{benchGrow};

// One font opened by both engines; the glyph ids are spread over the font.
struct BenchFont
{
    std::string path;
    std::vector<uint8_t> bytes;
    FontSource* source = nullptr;
    FontFace* face = nullptr;
    GlyphScaler* scaler = nullptr;
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;
    std::vector<uint32_t> glyphs;

    explicit BenchFont(const char* file) : path(file)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty())
            return;
        EngineError error = 0;
        source = FontSource::createFromMemory(&gAllocator, &error, bytes.data(), uint32_t(bytes.size()), 0, nullptr);
        face = source ? FontFace::create(&gAllocator, &error, source, 0) : nullptr;
        scaler = face ? GlyphScaler::create(&gAllocator, &error, face, &gOutput, 1, 3) : nullptr;
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &ftFace);
        if (!scaler || !ftFace)
            return;
        const uint32_t count = scaler->glyphCount();
        const uint32_t step = count > kGlyphs ? count / kGlyphs : 1;
        for (uint32_t g = 1; g < count && glyphs.size() < kGlyphs; g += step)
            glyphs.push_back(g);
    }
    ~BenchFont()
    {
        GlyphScaler::destroy(scaler);
        FontFace::destroy(face);
        if (source)
            source->destroy(source);
        if (ftFace)
            FT_Done_Face(ftFace);
        if (library)
            FT_Done_FreeType(library);
    }
    bool usable(benchmark::State& state) const
    {
        if (!glyphs.empty())
            return true;
        state.SkipWithError((path + " is not installed").c_str());
        return false;
    }
};

BenchFont& font(int which)
{
    static BenchFont cjk(kCjkPath);
    static BenchFont latin(kLatinPath);
    return which == 0 ? cjk : latin;
}

int countElement(const FT_Vector*, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

int countConic(const FT_Vector*, const FT_Vector*, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

int countCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user)
{
    ++*static_cast<int*>(user);
    return 0;
}

void ScalerOutline1024(benchmark::State& state)
{
    BenchFont& f = font(int(state.range(0)));
    if (!f.usable(state))
        return;
    EngineError ignored = 0;
    f.scaler->setOutlineType(&ignored, 1);
    GlyphOutline outline{};
    const GlyphTransform transform{1024 << 16, 0, 0, -(1024 << 16), 0, 0};
    for (auto _ : state) {
        for (uint32_t glyph : f.glyphs) {
            EngineError error = 0;
            f.scaler->getOutline(&error, glyph, transform, &outline);
            benchmark::DoNotOptimize(outline.wordCount);
        }
    }
    std::free(outline.buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
}
BENCHMARK(ScalerOutline1024)->Arg(0)->Arg(1);

void FreeTypeOutline1024(benchmark::State& state)
{
    BenchFont& f = font(int(state.range(0)));
    if (!f.usable(state))
        return;
    FT_Set_Char_Size(f.ftFace, 0, 1024 * 64, 72, 72);
    const FT_Outline_Funcs funcs{countElement, countElement, countConic, countCubic, 0, 0};
    for (auto _ : state) {
        for (uint32_t glyph : f.glyphs) {
            int elements = 0;
            FT_Load_Glyph(f.ftFace, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Outline_Decompose(&f.ftFace->glyph->outline, &funcs, &elements);
            benchmark::DoNotOptimize(elements);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
}
BENCHMARK(FreeTypeOutline1024)->Arg(0)->Arg(1);

void ScalerBitmap(benchmark::State& state)
{
    BenchFont& f = font(int(state.range(0)));
    if (!f.usable(state))
        return;
    const int32_t pixels = int32_t(state.range(1));
    GlyphBitmap bitmap{};
    const GlyphTransform transform{pixels << 16, 0, 0, -(pixels << 16), 0, 0};
    for (auto _ : state) {
        for (uint32_t glyph : f.glyphs) {
            EngineError error = 0;
            f.scaler->getBitmap(&error, glyph, transform, &bitmap);
            benchmark::DoNotOptimize(bitmap.buffer);
        }
    }
    std::free(bitmap.buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
}
BENCHMARK(ScalerBitmap)->ArgsProduct({{0, 1}, {12, 24, 48}});

void FreeTypeBitmap(benchmark::State& state)
{
    BenchFont& f = font(int(state.range(0)));
    if (!f.usable(state))
        return;
    FT_Set_Char_Size(f.ftFace, 0, FT_F26Dot6(state.range(1) * 64), 72, 72);
    for (auto _ : state) {
        for (uint32_t glyph : f.glyphs) {
            FT_Load_Glyph(f.ftFace, glyph, FT_LOAD_RENDER);
            benchmark::DoNotOptimize(f.ftFace->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
}
BENCHMARK(FreeTypeBitmap)->ArgsProduct({{0, 1}, {12, 24, 48}});

} // namespace

BENCHMARK_MAIN();
