// createTextLine for a 1,000-word paragraph at 300 pixels in DejaVu Sans, lines per second, beside
// the layout engine breaking the same paragraph on its own: the cost of the text block's
// bookkeeping around the engine (paragraph from content, line list, display list, atoms).
#include "bench/fonts/BenchParagraph.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/Utf16.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/ParagraphLayout.h"
#include "fonts/layout/SpaceJustifierRules.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "text/natives/ContentElementView.h"
#include "text/natives/EngineErrorTranslation.h"
#include "text/natives/TextBlockObject.h"
#include "text/natives/TextElementObject.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextScriptHost.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace text;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr double kWidth = 300;

struct BenchError
{
    int32_t id;
};

// The script side reduced to what line creation calls.
class BenchHost final : public TextScriptHost
{
public:
    [[noreturn]] void throwError(ErrorClass, int32_t errorId, const char*) override { throw BenchError{errorId}; }
    void throwEngineError(fonts::EngineError code) override
    {
        if (const int32_t id = scriptErrorIdFor(code))
            throw BenchError{id};
    }
    void* runCatching(void (*work)(void*), void* context) override
    {
        try {
            work(context);
            return nullptr;
        } catch (const BenchError& error) {
            failure = error;
            return &failure;
        }
    }
    void reportUncaught(void*) override { std::abort(); }
    TextEngineGlobals& engineGlobals() override { return globals; }
    TextLineObject* newTextLine() override
    {
        lines.push_back(std::make_unique<TextLineObject>(*this));
        return lines.back().get();
    }
    uint32_t compatibilityFlags() override { return 0; }
    int32_t contentVersion() override { return 30; }
    fonts::FontFace* findEmbeddedFont(const char*, uint32_t) override { return face; }
    bool showsFontFallback(uint32_t*) override { return false; }
    bool mirrorListens(void*, const char*) override { return false; }
    bool sendToMirror(void*, const char*, bool, double, double) override { return false; }
    bool embeddedFontRecord(fonts::FontFace*, std::string*, uint32_t*) override { return false; }
    int32_t graphicChildIndex(TextLineObject&, const ContentElementView*) override { return -1; }
    void placeGraphic(TextLineObject&, void*, ContentElementView*, int32_t, int32_t, uint32_t, double) override {}

    TextEngineGlobals globals;
    std::vector<std::unique_ptr<TextLineObject>> lines;
    fonts::FontFace* face = nullptr;
    BenchError failure{};
};

// A heap, the engine context and DejaVu Sans opened as an embedded font.
struct Engine
{
    Engine()
    {
        gc::HeapSettings settings;
        gc::GCHeap::create(settings);
        std::ifstream in(kFontPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fonts::EngineError error = 0;
        allocator = host.globals.context(&error)->allocator();
        uint32_t count = 0;
        source = fonts::FontSource::createFromMemory(allocator, &error, bytes.data(), uint32_t(bytes.size()), 0, &count);
        host.face = fonts::FontFace::create(allocator, &error, source, 0);
        description.fontLookup = 1;
        description.fontName = u"DejaVu Sans";
        format.fontDescription = &description;
    }
    ~Engine()
    {
        host.lines.clear();
        fonts::FontFace::destroy(host.face);
        source->destroy(source);
        host.globals.stop();
        gc::GCHeap::destroy();
    }

    BenchHost host;
    std::vector<uint8_t> bytes;
    fonts::EngineAllocator* allocator = nullptr;
    fonts::FontSource* source = nullptr;
    FontDescriptionValues description;
    ElementFormatValues format;
};

void TextBlockCreateTextLine(benchmark::State& state)
{
    Engine engine;
    TextElementObject element(engine.host);
    element.setText(bench::benchParagraph());
    element.setElementFormat(&engine.format);
    TextBlockObject block(engine.host);
    block.setContent(&element);
    // The first pass builds and measures the paragraph; each timed pass releases the lines and lays
    // the paragraph out again into the same line objects, as a reflow recycling its lines does.
    std::vector<TextLineObject*> pool;
    for (TextLineObject* line = block.doCreateTextLine(nullptr, false, nullptr, kWidth, 0); line;
         line = block.doCreateTextLine(line, false, nullptr, kWidth, 0))
        pool.push_back(line);
    uint64_t lines = 0;
    for (auto _ : state) {
        block.releaseLines(block.firstLine(), block.lastLine());
        TextLineObject* previous = nullptr;
        for (TextLineObject* reuse : pool) {
            previous = block.doCreateTextLine(previous, false, reuse, kWidth, 0);
            if (!previous)
                break;
            ++lines;
        }
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["linesPerPass"] = double(pool.size());
}
BENCHMARK(TextBlockCreateTextLine)->Unit(benchmark::kMicrosecond);

void LayoutEngineBreakLines(benchmark::State& state)
{
    Engine engine;
    fonts::EngineError error = 0;
    const std::u16string& text = bench::benchParagraph();
    fonts::ElementArray* array = fonts::ElementArray::create(engine.allocator, &error, 0);
    array->appendText(reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()), fonts::decodeUtf16, 0);
    for (uint32_t i = 0; i < array->count; ++i) {
        array->setFace(i, engine.host.face);
        array->setFontSize(i, 12 * 2048);
    }
    fonts::JustifierRules* rules = fonts::SpaceJustifierRules::create(engine.allocator, &error, "en");
    fonts::ParagraphLayout::prepare(array, rules, nullptr);
    uint64_t lines = 0;
    for (auto _ : state)
        lines += fonts::ParagraphLayout::breakLines(array, rules, fonts::toFixed11(kWidth), nullptr, nullptr);
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    fonts::JustifierRules::destroy(rules);
    fonts::ElementArray::destroy(array);
}
BENCHMARK(LayoutEngineBreakLines)->Unit(benchmark::kMicrosecond);

} // namespace
