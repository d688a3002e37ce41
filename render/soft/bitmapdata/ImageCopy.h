#pragma once

namespace display {
class SBitmapCore;
}

namespace render {

class PlayerBitmapData;
struct BitmapDataServices;

// A bitmap of its own holding a copy of a movie's image (decoded first), so that script may draw
// into it or dispose of it while the movie keeps the image; null when the image has no pixels or
// the bitmap cannot be made.
PlayerBitmapData* copyOfImage(const BitmapDataServices& services, display::SBitmapCore& image);

} // namespace render
