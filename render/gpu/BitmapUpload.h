#pragma once

#include <memory>

namespace display {
class SBitmapCore;
}

namespace render {

class GLRenderer;
class RendererTexture;

// Puts a bitmap's pixels, decoded again when they were purged, into a renderer texture made on
// first use (or again when the bitmap's alpha or kind of pixels changed): 32-bit pixels as they
// are, palette and 5:5:5 pixels as the software reads them. False leaves nothing to draw (a
// platform texture among them).
bool uploadBitmap(GLRenderer& renderer, display::SBitmapCore& bitmap, std::unique_ptr<RendererTexture>& texture);

} // namespace render
