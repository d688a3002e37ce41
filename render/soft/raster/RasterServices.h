#pragma once

#include <cstdint>

namespace codecs {
class JobPool;
}

namespace display {
class SBitmapCore;
class SCharacter;
}

namespace render {

class FillPainter;
class GradRampCache;
class RasterPoolSet;
using display::SBitmapCore;

// What a raster context needs of the player that owns it: the running content's version, the
// background thread pool and its shared pools and caches.
struct RasterServices {
    int32_t contentVersion = 10;
    int32_t processorCount = 1;
    bool useWorkerThreads = false;
    codecs::JobPool* jobPool = nullptr;
    // Null: the context keeps pools and ramps of its own.
    RasterPoolSet* pools = nullptr;
    GradRampCache* rampCache = nullptr;
    // Null: the shared painter of glyph coverage and shader fills.
    FillPainter* fillPainter = nullptr;
    // Malformed content (an edge without a fill) is reported here when set.
    void (*reportBadContent)(void* data) = nullptr;
    void* reportData = nullptr;
    // Lets tests make layer surfaces fail: one of width x height is made only while this answers true. The
    // player leaves it null, which refuses none.
    bool (*layerSurfaceAllowed)(void* data, int32_t width, int32_t height) = nullptr;
    void* layerSurfaceData = nullptr;
};

} // namespace render
