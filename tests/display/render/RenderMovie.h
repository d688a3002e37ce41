#pragma once

// A movie described in the authoring language: a box, a morph, a clip layer over depths 3 to 5,
// a blended sprite and a collapsed box, with a recording GPU renderer and presentation context.

#include "tests/display/MovieFixtures.h"
#include "tests/display/RecordingPlayer.h"

#include "display/render/DisplayContext.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/Rasterizer.h"

#include <string>
#include <utility>
#include <vector>

namespace displaytest {

// A movie from its description in the authoring language.
inline std::vector<uint8_t> describedMovie(const std::string& description)
{
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(description, writer, compression, error))
        throw std::logic_error(error);
    return writer.build(compression);
}

// A sprite "card" of a red and a blue half, 80 x 40 pixels each, from its origin: the subject of
// the 3-D layer tests.
inline const std::string cardSprite = R"(shape red
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 1600 0
  line 0 800
  line -1600 0
  line 0 -800
end
shape blue
  fill solid #0000ff
  use fill0 1
  move 1600 0
  line 1600 0
  line 0 800
  line -1600 0
  line 0 -800
end
sprite card
  place red 1
  place blue 2
  showframe
end
)";

// On a 200-pixel stage, the card at depth 1 at the stage's origin.
inline std::vector<uint8_t> cardMovie()
{
    return describedMovie("version 10\nstage 200 200\n" + cardSprite + "place card 1 at 0 0\nshowframe\n");
}

// A red square of 400 twips from the origin.
inline const std::string boxShape = R"(shape box
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 400 0
  line 0 400
  line -400 0
  line 0 -400
end
)";

inline std::vector<uint8_t> renderMovie(int version)
{
    const std::string description = "version " + std::to_string(version) + "\nstage 200 200\n" + boxShape + R"(morph grow
  fill solid #ff0000ff #0000ffff
  startedges
  use fill0 1
  line 0 400
  line 400 0
  line 0 -400
  line -400 0
  endedges
  line 0 800
  line 800 0
  line 0 -800
  line -800 0
end
sprite pair
  place box 1
  showframe
end
place box 1 at 0 0
place box 2 at 1000 0 clipdepth 5
place box 3 at 1000 100
place box 4 at 1000 200
place box 5 at 1000 300
place box 6 at 1000 1000
place grow 7 at 0 1000
place pair 8 at 2000 2000 blend multiply
place box 9 matrix 0 0 0 1 3000 0
showframe
)";
    return describedMovie(description);
}

struct FixedTarget : display::RenderTarget {
    bool usable() const override { return true; }
    int32_t width() const override { return 200; }
    int32_t height() const override { return 200; }
};

struct RecordingContext : display::DisplayContext {
    bool refuse = false;
    int frames = 0;
    bool beginFrame(int32_t) override { return !refuse; }
    void finishFrame() override { ++frames; }
};

struct RecordingGpu : display::IGPURenderInterface {
    int passes = 0;
    int depth = 0;
    bool definingMask = false;
    std::vector<const display::SObject*> drawn;
    void beginPass() override { ++passes; }
    bool beginFrame(const display::SRECT*, int32_t, uint32_t) override { return true; }
    void endPass() override {}
    void setPixelScale(int32_t) override {}
    bool hasPendingBatch() const override { return false; }
    void flushPendingBatch() override {}
    bool isDefiningMask() const override { return definingMask; }
    int32_t maskDepth() const override { return depth; }
    void beginMask(const display::SRECT&) override
    {
        ++depth;
        definingMask = true;
    }
    void endMaskDefinition() override { definingMask = false; }
    void popMask() override { --depth; }
    void drawShape(display::SObject& object, const display::RenderTransform&) override { drawn.push_back(&object); }
    void drawBitmap(display::SObject& object, const display::RenderTransform&) override { drawn.push_back(&object); }
    void drawGraphics(const display::ShapeBuilder&, const display::RenderTransform&) override {}
    void fillRect(const display::SRECT& pixels, uint32_t argb) override { filled.push_back({pixels, argb}); }
    bool drawGlyph(const display::SCharacter&, int32_t, int32_t, const display::MATRIX&, const display::RenderTransform&, uint32_t) override
    {
        return true;
    }
    void fillOutlines(const display::CurveSegment*, int32_t, const display::RenderTransform&, uint32_t) override {}
    void fillShapeRect(const display::SRECT&, const display::MATRIX&, const display::RenderTransform&, uint32_t) override {}
    std::vector<std::pair<display::SRECT, uint32_t>> filled;
};

// The fixture movie (or the given one) loaded and laid out, its main list drawing into a 200 x 200 target through the
// given rasterizer (or none).
struct MovieStage {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    FixedTarget target;
    RecordingContext context;

    MovieStage(int version, display::Rasterizer* rasterizer) : MovieStage(renderMovie(version), rasterizer) {}
    MovieStage(const std::vector<uint8_t>& bytes, display::Rasterizer* rasterizer)
    {
        player.root = &movie;
        deliver(movie, bytes);
        // 4000 twips onto 200 pixels at 4 sub-pixels each: one device unit is 5 twips.
        list().layoutStage({0, 4000, 0, 4000}, {0, 200, 0, 200}, 2, display::DisplayList::ShowAll);
        list().rasterizer = rasterizer;
        list().displayContext = &context;
        list().renderRoot()->setTarget(&target);
        list().calc();
    }
    display::DisplayList& list() { return player.tree.mainList(); }
    display::SObject* root() { return movie.displayObject(); }
    display::SObject* at(int32_t depth)
    {
        for (display::SObject* child = root()->firstChild; child; child = child->nextSibling) {
            if (child->depth == depth)
                return child;
        }
        return nullptr;
    }
};

} // namespace displaytest
