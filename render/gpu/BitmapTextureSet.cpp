#include "render/gpu/BitmapTextureSet.h"

#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "render/gpu/BitmapUpload.h"
#include "render/gpu/RendererTexture.h"

namespace render {

BitmapTextureSet::BitmapTextureSet(GLRenderer& renderer) : renderer_(renderer) {}

BitmapTextureSet::~BitmapTextureSet() = default;

GPUTexture* BitmapTextureSet::textureOf(display::SCharacter& bitmap)
{
    display::SBitmapCore* core = bitmap.bitmapCore.get();
    if (!core)
        return nullptr;
    for (const Entry& entry : textures_) {
        if (entry.bitmap == core)
            return entry.texture.get();
    }
    std::unique_ptr<RendererTexture> texture;
    if (!uploadBitmap(renderer_, *core, texture))
        return nullptr;
    // Counted after the upload, which decodes pixels that were not there.
    textures_.push_back(Entry {core, std::move(texture), core->changeCount()});
    return textures_.back().texture.get();
}

bool BitmapTextureSet::refresh()
{
    for (Entry& entry : textures_) {
        if (entry.bitmap->changeCount() == entry.uploadedAt && entry.texture->isValid())
            continue;
        const RendererTexture* before = entry.texture.get();
        if (!uploadBitmap(renderer_, *entry.bitmap, entry.texture) || entry.texture.get() != before)
            return false;
        entry.uploadedAt = entry.bitmap->changeCount();
    }
    return true;
}

int32_t BitmapTextureSet::memoryUsage() const
{
    int32_t bytes = 0;
    for (const Entry& entry : textures_)
        bytes += entry.texture->width() * entry.texture->height() * 4;
    return bytes;
}

} // namespace render
