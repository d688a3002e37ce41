// draw() of a display subtree of 200 anti-aliased shapes into a 1024 x 768 bitmap, against the same
// shapes rendered on a 1024 x 768 software stage.
#include "bench/render/SoftwareStage.h"
#include "tests/display/render/RenderMovie.h"

#include "codecs/PlayerRules.h"
#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/NetStreamCore.h"
#include "render/soft/bitmapdata/DrawAccess.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using benchstage::kHeight;
using benchstage::kWidth;

// A sprite of 200 boxes and translucent curved shapes, scaled and turned, spread over the stage.
std::string shapesDescription()
{
    std::string d = "version 10\nstage 1024 768\n" + displaytest::boxShape + R"(shape drop
  fill solid #ff8000a0
  use fill0 1
  move 0 0
  curve 300 0 0 300
  curve 0 300 -300 0
  line 0 -600
end
sprite shapes
)";
    for (int32_t i = 0; i < 200; ++i) {
        const char* name = i % 2 ? "drop" : "box";
        const std::string turn = i % 3 ? "0.7 0.7 -0.7 0.7" : "2 0 0 2";
        d += std::string("  place ") + name + " " + std::to_string(i + 1) + " matrix " + turn + " " +
             std::to_string(i * 97 % kWidth * 20 + 7) + " " + std::to_string(i * 53 % kHeight * 20 + 13) + "\n";
    }
    return d + "  showframe\nend\nplace shapes 1 at 0 0\nshowframe\n";
}

struct Shapes : benchstage::SoftwareStage, displaytest::MovieStage {
    benchstage::StageTarget stageTarget;

    Shapes() : MovieStage(displaytest::describedMovie(shapesDescription()), &rasterizer)
    {
        list().layoutStage({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 4, display::DisplayList::ShowAll);
        list().renderRoot()->setTarget(&stageTarget);
        rasterizer.attachTarget(&surface, nullptr, list().pixelScale());
        list().calc();
    }
};

struct Release {
    void operator()(render::PlayerBitmapData* bitmap) const { bitmap->removeUser(nullptr); }
};

// Every shape shows content of the drawing code's own context, as a game's own art does.
struct OwnContent final : render::DrawAccess {
    player::SecurityContext* own = reinterpret_cast<player::SecurityContext*>(this);

    player::SecurityContext* contentContext(display::SObject&) override { return own; }
    display::NetStreamCore* videoStream(display::SObject&) override { return nullptr; }
    bool videoSourceRestricted(display::SObject&) override { return false; }
    int32_t sandboxPolicy(player::SecurityContext*, display::SObject&) override { return 0; }
    int32_t checkAccess(player::SecurityContext*, player::SecurityContext*) override { return 1; }
    std::string contextUrl(player::SecurityContext*) override { return std::string(); }
};

void BM_DrawShapesIntoBitmap(benchmark::State& state)
{
    Shapes shapes;
    codecs::PlayerRules rules{13};
    render::BitmapDataServices services;
    services.rules = &rules;
    std::unique_ptr<render::PlayerBitmapData, Release> target(new render::PlayerBitmapData(services, kWidth, kHeight, true, 0));
    render::PlayerBitmapData::ObjectDraw draw;
    draw.clip = {0, kWidth, 0, kHeight};
    display::SObject& sprite = *shapes.root()->firstChild;
    OwnContent access;
    display::SecurityViolation violation;
    for (auto _ : state)
        target->drawObject(sprite, shapes.list(), draw, access, access.own, violation);
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_DrawShapesIntoBitmap)->Unit(benchmark::kMillisecond);

void BM_ShapesOnTheStage(benchmark::State& state)
{
    Shapes shapes;
    for (auto _ : state) {
        shapes.list().invalidateAll();
        shapes.list().render();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ShapesOnTheStage)->Unit(benchmark::kMillisecond);

} // namespace
