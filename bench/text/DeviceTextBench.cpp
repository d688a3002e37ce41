// Device text: measuring and drawing a run with the CoreGraphics text device, and a run through
// the device-text cache when its texture is cached (one quad) and when it must be rasterized.
// Text fields over the same device: 2,000 characters of plain text wrapped and measured, and
// 10 KB of HTML read in, each laid out through textHeight.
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

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace text;

class BenchField : public DeviceTextField
{
public:
    int32_t swfVersion() const override { return 10; }
    int32_t textLanguage() const override { return 0; }
    const display::ColorTransform& colorTransform() const override { return transform; }
    void setColorTransform(const display::ColorTransform& t) override { transform = t; }
    double toDeviceLength(double twips) const override { return twips / 20; }
    bool usesEmbeddedFonts() const override { return false; }
    int32_t rasterScale() const override { return 1; }
    double deviceScaleX() const override { return 1.0 / 20; }

    display::ColorTransform transform;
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

// Textures that cost nothing, so the figures are the cache's own.
class NullRenderer : public DeviceTextRenderer
{
public:
    Texture createTexture(DeviceTextEntry&) override { return next++; }
    bool allocateTexture(Texture, int32_t, int32_t, int32_t) override { return true; }
    void uploadTexture(Texture, const display::SRECT&, const uint8_t*, int32_t) override {}
    bool isTextureValid(Texture) const override { return true; }
    void releaseTexture(Texture) override {}
    void setTextState(const display::MATRIX&, DeviceTextEntry&, const display::SRECT&, const display::SRECT&,
                      uint32_t) override
    {
    }
    void drawIndexed(const DeviceTextVertex*, int32_t, const uint16_t*, int32_t) override {}

    Texture next = 1;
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
