#pragma once

#include <memory>

namespace display {
class SBitmapCore;
}

namespace render {

class GLRenderer;
class RendererTexture;

// Puts a bitmap's pixels, decoded again when they were purged, into a renderer texture made on
// first use (or again when the bitmap's alpha changed); decoded 32-bit bitmaps only. False leaves
// nothing to draw.
bool uploadBitmap(GLRenderer& renderer, display::SBitmapCore& bitmap, std::unique_ptr<RendererTexture>& texture);

} // namespace render
