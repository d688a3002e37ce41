#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace display {
class SBitmapCore;
class SCharacter;
} // namespace display

namespace render {

class GLRenderer;
class GPUTexture;
class RendererTexture;

// The renderer textures of the bitmaps one geometry entry fills with, one per bitmap, uploaded on
// first use.
class BitmapTextureSet
{
public:
    explicit BitmapTextureSet(GLRenderer& renderer);
    ~BitmapTextureSet();
    BitmapTextureSet(const BitmapTextureSet&) = delete;
    BitmapTextureSet& operator=(const BitmapTextureSet&) = delete;

    // None when the bitmap cannot be drawn.
    GPUTexture* textureOf(display::SCharacter& bitmap);
    // Uploads every bitmap's pixels again, for pixels script may have changed since. False when a
    // texture failed or had to be made anew: fills still point at the old one.
    bool refresh();
    int32_t memoryUsage() const;

private:
    GLRenderer& renderer_;
    std::vector<std::pair<display::SBitmapCore*, std::unique_ptr<RendererTexture>>> textures_;
};

} // namespace render
