// A 1,000-word paragraph laid out at 300 pixels in DejaVu Sans: analysis, shaping and line breaking
// timed apart, and the same text shaped by HarfBuzz in the same run.
#include "bench/fonts/BenchParagraph.h"
#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineBreaker.h"
#include "fonts/layout/ParagraphAnalyzer.h"
#include "fonts/layout/ParagraphLayout.h"
#include "fonts/layout/Shaper.h"
#include "fonts/layout/SpaceJustifierRules.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace fonts;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr Fixed11 kWidth = 300 * 2048;

void* layoutAllocate(EngineAllocator*, size_t size)
{
    return std::malloc(size ? size : 1);
}

void* layoutReallocate(EngineAllocator*, void* block, size_t size)
{
    return std::realloc(block, size ? size : 1);
}

void layoutFree(EngineAllocator*, void* block)
{
    std::free(block);
}

uint32_t hostFeature(EngineAllocator*, uint32_t feature)
{
    return feature <= 3 ? 1 : 0;
}

EngineAllocator gAllocator{layoutAllocate, layoutReallocate, layoutFree, hostFeature};

const std::vector<uint8_t>& fontBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(kFontPath, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    return bytes;
}

FontFace* face()
{
    static FontFace* face = [] {
        EngineError error = 0;
        uint32_t count = 0;
        FontSource* source = FontSource::createFromMemory(&gAllocator, &error, fontBytes().data(),
                                                          uint32_t(fontBytes().size()), 0, &count);
        return source ? FontFace::create(&gAllocator, &error, source, 0) : nullptr;
    }();
    return face;
}

ElementArray* makeArray()
{
    EngineError error = 0;
    const std::u16string& text = bench::benchParagraph();
    ElementArray* array = ElementArray::create(&gAllocator, &error, 0);
    array->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), decodeUtf16, 0);
    for (uint32_t i = 0; i < array->count; ++i) {
        array->setFace(i, face());
        array->setFontSize(i, 12 * 2048);
    }
    return array;
}

JustifierRules* rules()
{
    static JustifierRules* rules = [] {
        EngineError error = 0;
        return static_cast<JustifierRules*>(SpaceJustifierRules::create(&gAllocator, &error, "en"));
    }();
    return rules;
}

void LayoutAnalysis(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ElementArray* array = makeArray();
        state.ResumeTiming();
        ParagraphAnalyzer::analyze(array, 0, array->count);
        LineBreaker::computeBreakOpportunities(array, 0, array->count, rules());
        state.PauseTiming();
        ElementArray::destroy(array);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bench::benchParagraph().size()));
}
BENCHMARK(LayoutAnalysis)->Unit(benchmark::kMicrosecond);

void LayoutShaping(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ElementArray* array = makeArray();
        ParagraphAnalyzer::analyze(array, 0, array->count);
        LineBreaker::computeBreakOpportunities(array, 0, array->count, rules());
        state.ResumeTiming();
        Shaper::shapeRuns(array, 0, array->count, nullptr, 0);
        state.PauseTiming();
        ElementArray::destroy(array);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bench::benchParagraph().size()));
}
BENCHMARK(LayoutShaping)->Unit(benchmark::kMicrosecond);

void LayoutBreaking(benchmark::State& state)
{
    ElementArray* array = makeArray();
    ParagraphLayout::prepare(array, rules(), nullptr);
    uint32_t lines = 0;
    for (auto _ : state)
        lines += ParagraphLayout::breakLines(array, rules(), kWidth, nullptr, nullptr);
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    ElementArray::destroy(array);
}
BENCHMARK(LayoutBreaking)->Unit(benchmark::kMicrosecond);

void HarfBuzzShaping(benchmark::State& state)
{
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(fontBytes().data()), unsigned(fontBytes().size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(hbFace);
    const std::u16string& text = bench::benchParagraph();
    for (auto _ : state) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                            int(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
        hb_buffer_destroy(buffer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
}
BENCHMARK(HarfBuzzShaping)->Unit(benchmark::kMicrosecond);

} // namespace
