#pragma once

#include "display/bitmap/SBitmapCore.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace render {

class GLRenderer;
class RendererTexture;

// The renderer's textures of the bitmaps it draws, one per bitmap, uploaded again only when the
// bitmap's pixels changed since. A texture goes with its bitmap; its GL name is deleted at the
// renderer's next frame, when its context is current again.
class BitmapTextureCache final : private display::BitmapMirror
{
public:
    explicit BitmapTextureCache(GLRenderer& renderer);
    ~BitmapTextureCache();
    BitmapTextureCache(const BitmapTextureCache&) = delete;
    BitmapTextureCache& operator=(const BitmapTextureCache&) = delete;

    // None when the bitmap cannot be drawn.
    RendererTexture* textureOf(display::SBitmapCore& bitmap);
    // Deletes the textures of bitmaps that went.
    void dropRetired();
    // Every texture lets go of its GL objects (deleted, or only forgotten when the context is
    // gone); the next draw of each bitmap uploads it again.
    void releaseAll(bool contextGone);
    size_t size() const { return entries_.size(); }
    size_t retiredCount() const { return retired_.size(); }

private:
    struct Entry {
        std::unique_ptr<RendererTexture> texture;
        uint32_t uploadedAt = 0;
    };

    void bitmapGone(display::SBitmapCore& bitmap) override;

    GLRenderer& renderer_;
    std::unordered_map<display::SBitmapCore*, Entry> entries_;
    std::vector<std::unique_ptr<RendererTexture>> retired_;
};

} // namespace render
