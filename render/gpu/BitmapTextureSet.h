#pragma once

#include <cstdint>
#include <memory>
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
// first use and again when the bitmap's pixels changed.
class BitmapTextureSet
{
public:
    explicit BitmapTextureSet(GLRenderer& renderer);
    ~BitmapTextureSet();
    BitmapTextureSet(const BitmapTextureSet&) = delete;
    BitmapTextureSet& operator=(const BitmapTextureSet&) = delete;

    // None when the bitmap cannot be drawn.
    GPUTexture* textureOf(display::SCharacter& bitmap);
    // Uploads the pixels of every bitmap that changed since its last upload. False when a texture
    // failed or had to be made anew: fills still point at the old one.
    bool refresh();
    int32_t memoryUsage() const;

private:
    GLRenderer& renderer_;
    struct Entry {
        display::SBitmapCore* bitmap;
        std::unique_ptr<RendererTexture> texture;
        uint32_t uploadedAt;
    };
    std::vector<Entry> textures_;
};

} // namespace render
