// Device text: measuring and drawing a run with the CoreGraphics text device, a run through the
// device-text cache when its texture is cached (one quad) and when it must be rasterized, a
// relayout's measuring against FreeType's advance loop, and frames of unchanged device-text fields
// on a GPU renderer against as many plain textured quads. Text fields over the same device: 2,000
// characters of plain text wrapped and measured, and 10 KB of HTML read in, each laid out through
// textHeight; 8,000 characters wrapped in fields 300 to 8,000 pixels wide, where the cost of a line
// break grows with the line's length when each word is measured again from the line's start.
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "platform/host/testing/PrivateFonts.h"
#include "text/device/CGTextDevice.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceTextCache.h"
#include "text/device/DeviceTextField.h"
#include "text/device/DeviceTextPlayer.h"
#include "text/device/DeviceTextRenderer.h"
#include "text/device/EChar.h"
#include "text/field/RichEdit.h"
#include "text/natives/TextEngineGlobals.h"

#include "display/ColorTransform.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace text;

class BenchField : public DeviceTextField
{
public:
    DeviceTextRenderer* gpuRenderer() override { return gpu; }
    int32_t swfVersion() const override { return 10; }
    int32_t textLanguage() const override { return 0; }
    const display::ColorTransform& colorTransform() const override { return transform; }
    void setColorTransform(const display::ColorTransform& t) override { transform = t; }
    double toDeviceLength(double twips) const override { return twips / 20; }
    bool usesEmbeddedFonts() const override { return false; }
    int32_t rasterScale() const override { return 1; }
    double deviceScaleX() const override { return 1.0 / 20; }

    display::ColorTransform transform;
    DeviceTextRenderer* gpu = nullptr;
};

class BenchPlayer : public DeviceTextPlayer
{
public:
    bool isSwf8OrLater() const override { return true; }
    int32_t mainRasterScale() const override { return 1; }
    bool rendersWithGpu() const override { return true; }
    TextEngineContext* textEngineContext() override { return engine; }

    TextEngineContext* engine = nullptr;
};

// Textures that cost nothing, so the figures are the cache's own; uploads and quads are counted.
class NullRenderer : public DeviceTextRenderer
{
public:
    Texture createTexture(DeviceTextEntry&) override { return next++; }
    bool allocateTexture(Texture, int32_t, int32_t, int32_t) override { return true; }
    void uploadTexture(Texture, const display::SRECT&, const uint8_t*, int32_t) override { ++uploads; }
    bool isTextureValid(Texture) const override { return true; }
    void releaseTexture(Texture) override {}
    void setTextState(const display::MATRIX&, DeviceTextEntry&, const display::SRECT&, const display::SRECT&,
                      uint32_t) override
    {
    }
    void drawIndexed(const DeviceTextVertex* vertices, int32_t, const uint16_t*, int32_t) override
    {
        benchmark::DoNotOptimize(vertices);
        ++quads;
    }

    Texture next = 1;
    int64_t uploads = 0;
    int64_t quads = 0;
};

// The heap, the font engine and the player that devices draw for.
struct Engine
{
    Engine()
    {
        platform::host::testing::usePrivateFonts();
        gc::HeapSettings settings;
        gc::GCHeap::create(settings);
        fonts::EngineError error = 0;
        player.engine = globals.context(&error);
    }
    ~Engine()
    {
        globals.stop();
        gc::GCHeap::destroy();
    }

    TextEngineGlobals globals;
    BenchPlayer player;
};

// A device over a 256 x 64 scratch bitmap with a 12-point "_sans" format selected.
struct Setup : Engine
{
    Setup()
    {
        device = new CGTextDevice(&field, &player);
        device->beginDraw(&scratch, nullptr);
        ECharFormat format;
        format.set("_sans", -240, 0, 0xff000000, 10);
        device->selectFormat(format, 10);
        const std::u16string text = u"Score: 12345  Best: 67890";
        for (char16_t c : text)
            run.push_back(EChar{uint16_t(c), {0, 0}});
    }
    ~Setup()
    {
        device->endDraw();
        device->release();
    }

    BenchField field;
    NullRenderer renderer;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(256 * 64 * 4);
    DeviceBitmap scratch{pixels.data(), DeviceBitmap::kAlpha, 256, 64, 256 * 4, false};
    CGTextDevice* device = nullptr;
    std::vector<EChar> run;
};

void measureRun(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.device->measureText(setup.run.data(), int32_t(setup.run.size()), 10, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.run.size()));
}
BENCHMARK(measureRun);

void drawRun(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
        setup.device->drawText(setup.run.data(), int32_t(setup.run.size()), 0xffffffff, 10, 2, 40);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(setup.run.size()));
}
BENCHMARK(drawRun);

// A cached run: one quad per frame.
void cachedRun(benchmark::State& state)
{
    Setup setup;
    auto* cache = new DeviceTextCache(setup.device, &setup.player, &setup.renderer);
    for (auto _ : state)
        cache->drawText(setup.scratch, 2, 40, setup.run.data(), int32_t(setup.run.size()), 0xff000000, 10,
                        display::rectHuge(), display::rectHuge());
}
BENCHMARK(cachedRun);

// A run rasterized every time: the texture is evicted by a cache clear before each draw.
void rasterizedRun(benchmark::State& state)
{
    Setup setup;
    auto* cache = new DeviceTextCache(setup.device, &setup.player, &setup.renderer);
    for (auto _ : state) {
        cache->clear();
        cache->drawText(setup.scratch, 2, 40, setup.run.data(), int32_t(setup.run.size()), 0xff000000, 10,
                        display::rectHuge(), display::rectHuge());
    }
}
BENCHMARK(rasterizedRun);

constexpr int32_t kRelayoutLength = 2000;
constexpr int32_t kFields = 100;
constexpr int32_t kFrames = 60;

// A relayout measures the field's text again: one showGlyphs without a context over 2,000 characters.
void relayoutShowGlyphs(benchmark::State& state)
{
    Setup setup;
    std::vector<EChar> text;
    for (int32_t i = 0; i < kRelayoutLength; ++i)
        text.push_back(setup.run[size_t(i) % setup.run.size()]);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.device->showGlyphs(text.data(), kRelayoutLength, 10, nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * kRelayoutLength);
}
BENCHMARK(relayoutShowGlyphs);

// The same characters' advances straight from FreeType (the face "_sans" resolves to, unhinted, 12 points).
void relayoutFreeTypeAdvances(benchmark::State& state)
{
    Setup setup;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    if (FT_New_Face(library, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0, &face) != 0) {
        state.SkipWithError("Liberation Sans is not installed");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Char_Size(face, 0, 12 * 64, 72, 72);
    std::vector<FT_UInt> glyphs;
    for (int32_t i = 0; i < kRelayoutLength; ++i)
        glyphs.push_back(FT_Get_Char_Index(face, setup.run[size_t(i) % setup.run.size()].code));
    for (auto _ : state) {
        FT_Fixed width = 0;
        for (FT_UInt glyph : glyphs) {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, glyph, FT_LOAD_NO_HINTING, &advance);
            width += advance;
        }
        benchmark::DoNotOptimize(width);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRelayoutLength);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(relayoutFreeTypeAdvances);

// 100 fields of unchanged device text, one run each, drawn through their devices on a GPU
// renderer for 60 frames after a first frame that rasterizes them. Counters: uploads after the
// first frame (none expected) and quads a frame (one a run).
void unchangedFieldFrames(benchmark::State& state)
{
    Setup setup;
    std::vector<BenchField> fields(kFields);
    std::vector<CGTextDevice*> devices;
    std::vector<std::vector<EChar>> runs;
    ECharFormat format;
    format.set("_sans", -240, 0, 0xff000000, 10);
    for (int32_t i = 0; i < kFields; ++i) {
        fields[size_t(i)].gpu = &setup.renderer;
        devices.push_back(new CGTextDevice(&fields[size_t(i)], &setup.player));
        devices.back()->beginDraw(&setup.scratch, nullptr);
        devices.back()->selectFormat(format, 10);
        runs.emplace_back();
        for (char c : "Field " + std::to_string(i) + ": 12345")
            runs.back().push_back(EChar{uint16_t(c), {0, 0}});
    }
    auto frame = [&] {
        for (int32_t i = 0; i < kFields; ++i)
            devices[size_t(i)]->drawRun(runs[size_t(i)].data(), int32_t(runs[size_t(i)].size()), 0xff000000, 2, 40);
    };
    frame();
    const int64_t firstUploads = setup.renderer.uploads;
    const int64_t firstQuads = setup.renderer.quads;
    for (auto _ : state) {
        for (int32_t f = 0; f < kFrames; ++f)
            frame();
    }
    state.counters["uploadsAfterFrame1"] = double(setup.renderer.uploads - firstUploads);
    state.counters["quadsPerFrame"] =
        double(setup.renderer.quads - firstQuads) / double(std::max<int64_t>(1, int64_t(state.iterations()) * kFrames));
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kFields);
    for (CGTextDevice* device : devices) {
        device->endDraw();
        device->release();
    }
}
BENCHMARK(unchangedFieldFrames);

// As many plain textured quads as the fields draw: the renderer's state and draw calls alone.
void plainTexturedQuads(benchmark::State& state)
{
    NullRenderer plain;
    DeviceTextRenderer* renderer = &plain;
    benchmark::DoNotOptimize(renderer);
    DeviceTextEntry entry;
    const display::MATRIX matrix;
    const display::SRECT rect = display::rectHuge();
    const DeviceTextVertex vertices[4] = {
        {0, 0, 0, 0, 0xff000000}, {40, 0, 40, 0, 0xff000000}, {40, 20, 40, 20, 0xff000000}, {0, 20, 0, 20, 0xff000000}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state) {
        for (int32_t f = 0; f < kFrames; ++f) {
            for (int32_t i = 0; i < kFields; ++i) {
                renderer->setTextState(matrix, entry, rect, rect, 0xff000000);
                renderer->drawIndexed(vertices, 4, indices, 6);
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kFields);
}
BENCHMARK(plainTexturedQuads);

// A 300 x 400 pixel wrapped multiline field in 12-point "_sans", measuring through the device.
struct FieldSetup : Engine
{
    FieldSetup()
    {
        field->setDevice(new CGTextDevice(field.get(), &player));
        field->setBounds({0, 300 * 20, 0, 400 * 20});
        field->setFlag(RichEdit::kWordWrap, true);
        field->setFlag(RichEdit::kMultiline, true);
        ECharFormat format;
        format.set("_sans", -240, 0, 0xff000000, 10);
        field->setDefaultCharFormat(format);
    }
    explicit FieldSetup(int32_t width) : FieldSetup() { field->setBounds({0, width * 20, 0, 400 * 20}); }
    ~FieldSetup() { field.reset(); }

    std::unique_ptr<RichEdit> field = std::make_unique<RichEdit>();
};

// Words of two to nine letters until the text is the given length.
std::string words(size_t length)
{
    std::string text;
    for (size_t word = 0; text.size() < length; ++word)
        text += std::string(2 + word % 8, char('a' + word % 26)) + ' ';
    text.resize(length);
    return text;
}

void fieldPlainText(benchmark::State& state)
{
    FieldSetup setup;
    const std::string text = words(2000);
    for (auto _ : state) {
        setup.field->clear();
        setup.field->setText(text, false);
        benchmark::DoNotOptimize(setup.field->textHeight());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(fieldPlainText);

void fieldWideLines(benchmark::State& state)
{
    FieldSetup setup(int32_t(state.range(0)));
    const std::string text = words(8000);
    for (auto _ : state) {
        setup.field->clear();
        setup.field->setText(text, false);
        benchmark::DoNotOptimize(setup.field->textHeight());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(fieldWideLines)->Arg(300)->Arg(2000)->Arg(8000);

void fieldHtmlText(benchmark::State& state)
{
    FieldSetup setup;
    std::string html;
    for (size_t paragraph = 0; html.size() < 10 * 1024; ++paragraph)
        html += "<p align=\"left\"><font face=\"_sans\" size=\"" + std::to_string(10 + paragraph % 6) + "\">" + words(60) +
                "<b>" + words(20) + "</b> <font color=\"#ff0000\">" + words(30) + "</font></font></p>";
    for (auto _ : state) {
        setup.field->clear();
        setup.field->setText(html, true);
        benchmark::DoNotOptimize(setup.field->textHeight());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(html.size()));
}
BENCHMARK(fieldHtmlText);

} // namespace

BENCHMARK_MAIN();
