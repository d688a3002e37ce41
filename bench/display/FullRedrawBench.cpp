// Full redraws of a 300-object room by the software rasterizer at 1024 x 768 and 2048 x 1536,
// against the 16.7 ms of a 60 Hz frame (the "of_frame" counter is the share of it one redraw
// takes, shown in seconds per second) and against copying one frame's pixels.

#include "tests/display/render/RenderMovie.h"

#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RasterContext.h"
#include "render/soft/raster/RasterServices.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using namespace displaytest;

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int32_t kRoomObjects = 300;

struct SizedTarget : display::RenderTarget {
    int32_t w = 0;
    int32_t h = 0;
    bool usable() const override { return true; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
};

// A 1024 x 768 room of 300 boxes in three colours, shown at the view's size.
struct RedrawRoom {
    render::BitmapSurface surface;
    render::RasterContext raster{render::RasterServices{}};
    RecordingPlayer player;
    ScriptPlayer movie{&player};
    SizedTarget target;

    RedrawRoom(int32_t width, int32_t height) : surface(render::FormatAlpha32, width, height)
    {
        player.root = &movie;
        std::string description = "version 10\nstage 1024 768\n";
        const char* colours[] = {"#c04020", "#2080c0", "#40a040"};
        for (int i = 0; i < 3; ++i) {
            description += "shape box" + std::to_string(i) + "\n  fill solid " + colours[i] +
                           "\n  use fill0 1\n  move 0 0\n  line 1200 0\n  line 0 900\n  line -1200 0\n  line 0 -900\nend\n";
        }
        description += "place box0 1 at 0 0\nshowframe\n";
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(description, writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
        display::SObject* top = movie.displayObject();
        for (int32_t i = 0; i < kRoomObjects; ++i) {
            display::PlacementRecord record;
            record.flags = display::PlacementRecord::HasCharacter | display::PlacementRecord::HasMatrix;
            record.character = movie.findCharacter(uint16_t(1 + i % 3));
            record.depth = 100 + i;
            // Overlapping rows across the whole stage.
            record.matrix.tx = (i % 20) * 1000;
            record.matrix.ty = (i / 20) * 1000;
            player.tree.placeObject(top, record);
        }
        target.w = width;
        target.h = height;
        list().layoutStage({0, 1024 * 20, 0, 768 * 20}, {0, width, 0, height}, 2, display::DisplayList::ShowAll);
        list().rasterizer = &raster;
        list().renderRoot()->setTarget(&target);
        raster.attachTarget(&surface, nullptr, list().pixelScale());
        redraw();
    }
    display::DisplayList& list() { return player.tree.mainList(); }
    void redraw()
    {
        list().renderRoot()->invalidateRect(list().renderRoot()->stageRect, true);
        list().render();
    }
};

void frameCounters(benchmark::State& state, int64_t pixels)
{
    state.counters["of_frame"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void BM_FullRedrawOfRoom(benchmark::State& state)
{
    const int32_t width = int32_t(state.range(0));
    const int32_t height = int32_t(state.range(1));
    RedrawRoom room(width, height);
    if (room.surface.pixel(width / 2, height / 2) == 0)
        state.SkipWithError("the room drew nothing at the stage's centre");
    for (auto _ : state) {
        room.redraw();
        benchmark::ClobberMemory();
    }
    frameCounters(state, int64_t(width) * height);
}
BENCHMARK(BM_FullRedrawOfRoom)->Args({1024, 768})->Args({2048, 1536})->Unit(benchmark::kMillisecond);

// The floor: one frame's pixels copied once.
void BM_FrameMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 0x5a);
    std::vector<uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    frameCounters(state, state.range(0) * state.range(1));
}
BENCHMARK(BM_FrameMemcpy)->Args({1024, 768})->Args({2048, 1536})->Unit(benchmark::kMillisecond);

} // namespace
