// A stage of 100 opaque Bitmaps at native size on whole pixels, redrawn whole each frame on the software
// rasterizer at 1024 x 768: copied straight into the target, against drawn through the rasterizer.
#include "bench/render/SoftwareStage.h"
#include "tests/display/render/RenderMovie.h"

#include "codecs/PlayerRules.h"
#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using benchstage::kHeight;
using benchstage::kWidth;

constexpr int32_t kColumns = 10, kRows = 10, kBitmapWidth = 96, kBitmapHeight = 72;

std::string gridDescription()
{
    std::string d = "version 10\nstage 1024 768\n" + displaytest::boxShape;
    for (int32_t i = 0; i < kColumns * kRows; ++i)
        d += "place box " + std::to_string(i + 1) + " at " + std::to_string((i % kColumns * 102 + 2) * 20) + " " +
             std::to_string((i / kColumns * 76 + 2) * 20) + "\n";
    return d + "showframe\n";
}

// The stage's rasterizer, with the Bitmaps' straight copy on or off.
struct SwitchedRasterizer : render::RasterContext {
    SwitchedRasterizer() : render::RasterContext(render::RasterServices{}) {}
    bool drawBitmapObject(display::SObject& object, const display::RenderTransform& rt, bool forceGeneral) override
    {
        return copies && render::RasterContext::drawBitmapObject(object, rt, forceGeneral);
    }
    bool copies = true;
};

// The pixels outlive the stage whose fills point into them.
struct GridPixels {
    struct Release {
        void operator()(render::PlayerBitmapData* bitmap) const { bitmap->removeUser(nullptr); }
    };
    GridPixels()
    {
        services.rules = &rules;
        std::vector<uint32_t> argb;
        for (int32_t y = 0; y < kBitmapHeight; ++y)
            for (int32_t x = 0; x < kBitmapWidth; ++x)
                argb.push_back(0xff000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | uint32_t(x ^ y));
        bitmap.reset(new render::PlayerBitmapData(services, kBitmapWidth, kBitmapHeight, false, 0));
        bitmap->writePixels({0, kBitmapWidth, 0, kBitmapHeight}, argb.data(), int64_t(argb.size()));
    }
    codecs::PlayerRules rules{10};
    render::BitmapDataServices services;
    std::unique_ptr<render::PlayerBitmapData, Release> bitmap;
};

// Goes after the movie, whose fills are released through it.
struct GridTarget {
    SwitchedRasterizer rasterizer;
    render::BitmapSurface surface{render::FormatAlpha32, kWidth, kHeight};
};

struct BitmapGrid : GridPixels, GridTarget, displaytest::MovieStage {
    benchstage::StageTarget stageTarget;

    explicit BitmapGrid(bool copies) : MovieStage(displaytest::describedMovie(gridDescription()), &rasterizer)
    {
        rasterizer.copies = copies;
        list().layoutStage({0, kWidth * 20, 0, kHeight * 20}, {0, kWidth, 0, kHeight}, 4, display::DisplayList::ShowAll);
        list().renderRoot()->setTarget(&stageTarget);
        rasterizer.attachTarget(&surface, nullptr, list().pixelScale());
        list().backgroundColor = 0xF0F0E0;
        const display::SRECT bounds{0, kBitmapWidth * 20, 0, kBitmapHeight * 20};
        auto image = std::make_unique<display::SCharacter>(&movie, 0xfff0, display::SCharacter::Bitmap);
        image->bitmapCore = std::shared_ptr<display::SBitmapCore>(bitmap.get(), [](display::SBitmapCore*) {});
        image->bounds = image->edgeBounds = bounds;
        auto shape = std::make_unique<display::SCharacter>(&movie, display::SCharacter::bitmapShapeId,
                                                           display::SCharacter::BitmapShape);
        shape->bitmap = movie.adoptPrivateCharacter(std::move(image));
        shape->bounds = shape->edgeBounds = bounds;
        display::SCharacter* character = movie.adoptPrivateCharacter(std::move(shape));
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling) {
            child->character = character;
            child->modified(display::SObject::Changed);
        }
        list().calc();
    }
};

void BM_BitmapStage(benchmark::State& state)
{
    BitmapGrid grid(state.range(0) != 0);
    grid.list().render();
    for (auto _ : state) {
        grid.list().invalidateAll();
        grid.list().render();
    }
    state.SetLabel(state.range(0) ? "straight copy" : "rasterizer");
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_BitmapStage)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
