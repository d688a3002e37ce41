// Anti-aliased glyphs of DejaVu Sans: coverage images made per second at 12, 16 and 24 pixels (each
// image new to the engine) and the cost of placing a glyph whose image is cached, against FreeType's
// FT_Render_Glyph of the same glyphs unhinted; then a 200-character paragraph drawn as a text line by
// the software rasterizer per frame, against the 16.7 ms of a 60 Hz frame.
#include "tests/display/render/RenderMovie.h"

#include "display/FontFace.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/TextLineView.h"
#include "fonts/scaler/ScaledFontFace.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterServices.h"
#include "render/soft/text/SoftGlyphEngine.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace displaytest;

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSample = "The quick brown fox jumps over the lazy dog, 0123456789 times!";
constexpr double kFrameSeconds = 1.0 / 60;
// The rasterizer's device units per pixel in these benchmarks.
constexpr int32_t kPixelScale = 4;

std::vector<uint8_t> fontBytes()
{
    std::ifstream in(kFontPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        throw std::runtime_error(std::string("cannot read ") + kFontPath);
    return bytes;
}

struct SampleFace {
    std::vector<uint8_t> bytes = fontBytes();
    std::unique_ptr<fonts::ScaledFontFace> face = fonts::ScaledFontFace::openCopy(bytes.data(), uint32_t(bytes.size()));
    std::vector<uint16_t> glyphs;

    explicit SampleFace(const char* text = kSample)
    {
        if (!face)
            throw std::runtime_error("DejaVu Sans does not open");
        for (const char* c = text; *c; ++c) {
            uint16_t glyph = 0;
            if (face->glyphForCode(uint8_t(*c), glyph) && glyph)
                glyphs.push_back(glyph);
        }
    }
};

// The sample's glyphs side by side on one baseline, em at `pixels`, in 1024-unit font space.
std::vector<display::CoverageGlyph> placedSample(SampleFace& sample, int32_t pixels)
{
    std::vector<display::CoverageGlyph> placed;
    const float scale = float(pixels) * kPixelScale / 1024;
    int32_t x = 0;
    for (uint16_t glyph : sample.glyphs) {
        display::CoverageGlyph g;
        g.face = sample.face.get();
        g.glyph = glyph;
        g.unitsPerEm = 1024;
        g.matrix.setFloats(scale, 0, 0, scale);
        g.matrix.tx = x;
        g.matrix.ty = 40 * kPixelScale;
        g.color = 0xff000000;
        placed.push_back(g);
        x += pixels * kPixelScale;
    }
    return placed;
}

void placeAll(render::SoftGlyphEngine& engine, const std::vector<display::CoverageGlyph>& placed,
              std::vector<render::GlyphRecord>& records)
{
    records.resize(placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        engine.place(placed[i], kPixelScale, display::CoverageFitting::None, 0, records[i]);
}

void releaseAll(render::SoftGlyphEngine& engine, std::vector<render::GlyphRecord>& records)
{
    for (render::GlyphRecord& record : records)
        engine.releaseImage(record);
}

// Every image is new: each round places the sample in an engine of its own.
void BM_CoverageImagesRendered(benchmark::State& state)
{
    SampleFace sample;
    const std::vector<display::CoverageGlyph> placed = placedSample(sample, int32_t(state.range(0)));
    std::vector<render::GlyphRecord> records;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<render::SoftGlyphEngine>();
        state.ResumeTiming();
        placeAll(*engine, placed, records);
        benchmark::DoNotOptimize(records.data());
        state.PauseTiming();
        releaseAll(*engine, records);
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["images"] = benchmark::Counter(double(state.iterations() * int64_t(placed.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoverageImagesRendered)->Arg(12)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

// Every image is in the cache: the cost of finding and moving it.
void BM_CoverageImagesFromTheCache(benchmark::State& state)
{
    SampleFace sample;
    const std::vector<display::CoverageGlyph> placed = placedSample(sample, int32_t(state.range(0)));
    render::SoftGlyphEngine engine;
    std::vector<render::GlyphRecord> warm;
    placeAll(engine, placed, warm);
    std::vector<render::GlyphRecord> records;
    for (auto _ : state) {
        placeAll(engine, placed, records);
        benchmark::DoNotOptimize(records.data());
        releaseAll(engine, records);
    }
    releaseAll(engine, warm);
    state.counters["images"] = benchmark::Counter(double(state.iterations() * int64_t(placed.size())), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoverageImagesFromTheCache)->Arg(12)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

// The reference: FreeType loads each glyph's outline unhinted and renders it to grey levels.
void BM_FreeTypeRenderGlyph(benchmark::State& state)
{
    SampleFace sample;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) ||
        FT_New_Memory_Face(library, sample.bytes.data(), FT_Long(sample.bytes.size()), 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)))) {
        state.SkipWithError("FreeType cannot open DejaVu Sans");
        FT_Done_FreeType(library);
        return;
    }
    for (auto _ : state) {
        for (uint16_t glyph : sample.glyphs) {
            FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.counters["images"] =
        benchmark::Counter(double(state.iterations() * int64_t(sample.glyphs.size())), benchmark::Counter::kIsRate);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderGlyph)->Arg(12)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

// 200 characters of the sample at 12 pixels in five rows of 40.
class Paragraph final : public display::TextLineView {
public:
    Paragraph()
    {
        std::string text;
        while (text.size() < 200)
            text += kSample;
        text.resize(200);
        for (size_t i = 0; i < text.size(); ++i) {
            uint16_t glyph = 0;
            sample_.face->glyphForCode(uint8_t(text[i]), glyph);
            display::TextLineGlyph g;
            g.face = sample_.face.get();
            g.glyph = glyph;
            g.outline.set(0, 0, 12, 0, 0, 12);
            g.x = int32_t(i % 40) * 8 * 20;
            g.y = (int32_t(i / 40) + 1) * 16 * 20;
            g.color = 0xff202020;
            glyphs_.push_back(g);
        }
    }
    display::SRECT inkBounds() const override { return {0, 40 * 8 * 20 + 240, 0, 6 * 16 * 20}; }
    void paint(const Draw& draw) override
    {
        std::vector<display::TextLineGlyph> glyphs = glyphs_;
        draw(glyphs);
    }

private:
    SampleFace sample_;
    std::vector<display::TextLineGlyph> glyphs_;
};

struct SizedTarget : display::RenderTarget {
    bool usable() const override { return true; }
    int32_t width() const override { return 400; }
    int32_t height() const override { return 200; }
};

// A 400 x 200 stage whose one object is the paragraph's text line.
struct ParagraphStage {
    render::BitmapSurface surface{render::FormatAlpha32, 400, 200};
    render::RasterContext raster{render::RasterServices{}};
    RecordingPlayer player;
    ScriptPlayer movie{&player};
    SizedTarget target;
    display::SCharacter line{&movie, display::SCharacter::textLineId, display::SCharacter::TextLine};
    Paragraph paragraph;
    display::SObject* node = nullptr;

    ParagraphStage()
    {
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        const char* description =
            "version 10\nstage 400 200\nshape dot\n  fill solid #000000\n  use fill0 1\n  move 0 0\n  line 20 0\nend\n"
            "place dot 1 at 200 200\nshowframe\n";
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
        node = movie.displayObject()->firstChild;
        node->character = &line;
        node->kind = display::SCharacter::TextLine;
        node->makeAuxOwn().textLine = &paragraph;
        list().layoutStage({0, 400 * 20, 0, 200 * 20}, {0, 400, 0, 200}, 2, display::DisplayList::ShowAll);
        list().rasterizer = &raster;
        list().renderRoot()->setTarget(&target);
        raster.attachTarget(&surface, nullptr, list().pixelScale());
    }
    ~ParagraphStage()
    {
        node->makeAuxOwn().textLine = nullptr;
        node->character = nullptr;
    }
    display::DisplayList& list() { return player.tree.mainList(); }
    void redraw()
    {
        list().calc();
        list().renderRoot()->invalidateRect(list().renderRoot()->stageRect, true);
        list().render();
    }
};

void BM_ParagraphOf200CharactersPerFrame(benchmark::State& state)
{
    ParagraphStage stage;
    stage.redraw();
    if (!stage.node->colors)
        state.SkipWithError("the paragraph drew nothing");
    for (auto _ : state) {
        stage.redraw();
        benchmark::ClobberMemory();
    }
    state.counters["of_frame"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParagraphOf200CharactersPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace
