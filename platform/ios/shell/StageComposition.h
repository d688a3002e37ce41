#pragma once

namespace render {
class BitmapSurface;
}

namespace platform {

namespace coreplayer {
class View;
}

// The screen's picture of the stage layer over the View's stage videos. `frame` holds the layer's
// premultiplied 32-bit pixels (B, G, R, A) at the View's pixel size; each plane that shows a
// picture is drawn under them, scaled into its rectangle, lower depths first, and the stage goes
// over by its alpha. The frame ends opaque: where neither covers it, it is black.
void composeStageOverVideos(const coreplayer::View& view, render::BitmapSurface& frame);

} // namespace platform
