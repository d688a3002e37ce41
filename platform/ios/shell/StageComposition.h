#pragma once

#include <cstdint>
#include <vector>

namespace render {
class BitmapSurface;
}

namespace platform {

namespace coreplayer {
class StageVideo;
class View;
}
class VideoPlane;

// The screen's picture of the stage layer over the View's stage videos. `frame` holds the layer's
// premultiplied 32-bit pixels (B, G, R, A) at the View's pixel size; each plane that shows a
// picture is drawn under them, scaled into its rectangle, lower depths first, and the stage goes
// over by its alpha. The frame ends opaque: where neither covers it, it is black. Kept from frame
// to frame, so that a frame's composition allocates nothing once the first has.
class StageComposition
{
public:
    void composeOverVideos(const coreplayer::View& view, render::BitmapSurface& frame);
    // The same over planes already in depth order, lowest first.
    void composeOverPlanes(const std::vector<const VideoPlane*>& planes, render::BitmapSurface& frame);

private:
    std::vector<coreplayer::StageVideo*> videos_;
    std::vector<const VideoPlane*> planes_;
    std::vector<uint32_t> under_;
    std::vector<int32_t> columns_;
};

} // namespace platform
