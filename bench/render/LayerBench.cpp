// A layer update of 100 cached sprites that only move, on the software rasterizer at 1024 x 768: each
// frame every sprite moves by whole pixels and the frame is drawn, against the same sprites drawn
// without their layers.
#include "bench/render/SoftwareStage.h"
#include "tests/display/render/RenderMovie.h"

#include "display/DisplayList.h"
#include "display/SObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using benchstage::kHeight;
using benchstage::kWidth;

// Each sprite: a box under a translucent curved shape and a turned box, anti-aliased edges between pixels.
std::string spritesDescription()
{
    std::string d = "version 10\nstage 1024 768\n" + displaytest::boxShape + R"(shape drop
  fill solid #2080ff
  fill solid #ff8000a0
  use fill0 1
  move 0 0
  curve 300 0 0 300
  curve 0 300 -300 0
  line 0 -600
  use fill0 2
  move 0 0
  curve -250 50 -50 250
  line 300 -250
  line 0 -50
end
sprite group
  place box 1 matrix 2 0 0 2 -400 -100
  place drop 2 at 7 13
  place box 3 matrix 0.7 0.7 -0.7 0.7 600 300
  showframe
end
)";
    for (int32_t i = 0; i < 100; ++i)
        d += "place group " + std::to_string(i + 1) + " at " + std::to_string(i % 10 * 2000 + 1003) + " " +
             std::to_string(i / 10 * 1500 + 1011) + "\n";
    return d + "showframe\n";
}

struct Sprites : benchstage::SoftwareStage, displaytest::MovieStage {
    benchstage::StageTarget stageTarget;

    explicit Sprites(bool cached) : MovieStage(displaytest::describedMovie(spritesDescription()), &rasterizer)
    {
        list().layoutStage({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 4, display::DisplayList::ShowAll);
        list().renderRoot()->setTarget(&stageTarget);
        rasterizer.attachTarget(&surface, nullptr, list().pixelScale());
        list().backgroundColor = 0xF0F0E0;
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling)
            player.tree.setLegacyCacheAsBitmap(child, cached);
        list().calc();
    }

    // Every sprite one pixel to the right and back, in turns.
    void moveAll(int32_t frame)
    {
        const int32_t step = frame % 2 ? -20 : 20;
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling) {
            display::MATRIX m = child->matrix;
            m.tx += step;
            child->setMatrix(m);
            child->modified(display::SObject::Changed);
        }
    }
};

void BM_MovingSprites(benchmark::State& state)
{
    Sprites sprites(state.range(0) != 0);
    sprites.list().render();
    int32_t frame = 0;
    for (auto _ : state) {
        sprites.moveAll(frame++);
        sprites.list().render();
    }
    state.SetLabel(state.range(0) ? "cached layers" : "drawn each frame");
}
BENCHMARK(BM_MovingSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
