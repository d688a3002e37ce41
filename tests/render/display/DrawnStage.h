#pragma once

// A movie drawn by the software rasterizer into a 200 x 200 pixel surface of its own.

#include "RenderFixtures.h"

#include <stdexcept>
#include <string>

namespace displaytest {

// A 200 x 200 stage of 20 twips a pixel showing the first frame of a movie described by body.
// The rasterizer comes first and goes last: the objects' fills are released through it. A stage
// made with drawNow false waits for draw().
template <typename Player = RecordingPlayer>
struct DrawnStage {
    ObservedRasterizer rasterizer;
    Player player;
    ScriptPlayer movie{&player};
    FixedTarget target;
    RecordingContext context;

    explicit DrawnStage(const std::string& body, bool drawNow = true)
    {
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse("version 10\nstage 200 200\n" + body + "showframe\n", writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
        list().layoutStage({0, 4000, 0, 4000}, {0, 200, 0, 200}, 2, display::DisplayList::ShowAll);
        list().rasterizer = &rasterizer;
        list().displayContext = &context;
        list().renderRoot()->setTarget(&target);
        rasterizer.attach(list().pixelScale());
        if (drawNow)
            draw();
    }
    void draw()
    {
        list().calc();
        list().render();
    }
    display::DisplayList& list() { return player.tree.mainList(); }
    uint32_t pixel(int32_t x, int32_t y) { return rasterizer.surface.pixel(x, y); }
};

using TextStage = DrawnStage<>;

// A point of the surface and the colour expected there.
struct Probe {
    int32_t x, y;
    uint32_t colour;
    const char* what;
};

} // namespace displaytest
