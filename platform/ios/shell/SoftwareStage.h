#pragma once

#include "display/RenderRoot.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterContext.h"

namespace display {
class DisplayList;
}
namespace player {
class CorePlayer;
}

namespace platform {

// A headless view of a display list: the software rasterizer drawing the list's dirty areas,
// over its background colour, into one surface of the view's size. It outlives the list it
// draws: the list's objects release their fills through its rasterizer.
class SoftwareStage final : public display::RenderTarget
{
public:
    SoftwareStage(int32_t width, int32_t height);
    ~SoftwareStage() override = default;
    SoftwareStage(const SoftwareStage&) = delete;
    SoftwareStage& operator=(const SoftwareStage&) = delete;

    // The list draws here from its next render on; its stage layout must be made first.
    void attach(display::DisplayList& list);
    // A new surface of the size, drawn whole by the attached list's next render.
    void resize(int32_t width, int32_t height);
    render::BitmapSurface& surface() { return surface_; }
    // The player whose lists this stage draws lends its worker threads and content version to the passes
    // from the next one on; without one they run on the calling thread alone. Cleared before the player goes.
    void setPlayer(player::CorePlayer* player) { rasterizer_.player = player; }
    // Whether passes may band over the player's worker threads (they may unless told).
    void useWorkerThreads(bool use) { rasterizer_.workerThreads = use; }
    // While a Stage3D plane shows under the list, the stage has no background of its own: the
    // plane's output shows wherever nothing is drawn. A change draws the whole stage again.
    void setStage3DUnder(bool under);
    // So too while a stage video shows under the list: the compositor draws it where the stage is clear.
    void setVideoUnder(bool under);

    // display::RenderTarget
    bool usable() const override { return surface_.isValid(); }
    int32_t width() const override { return surface_.width(); }
    int32_t height() const override { return surface_.height(); }

private:
    // Each pass starts with the list's background under everything drawn.
    class Rasterizer final : public render::RasterContext
    {
    public:
        Rasterizer();
        void beginPass(const display::SRECT& bounds) override;
        display::DisplayList* list = nullptr;
        player::CorePlayer* player = nullptr;
        bool workerThreads = true;
        bool stage3DUnder = false;
        bool videoUnder = false;
    };
    void setUnder(bool& flag, bool under);

    render::BitmapSurface surface_;
    Rasterizer rasterizer_;
};

} // namespace platform
