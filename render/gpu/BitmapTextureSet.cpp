#include "render/gpu/BitmapTextureSet.h"

#include "display/SCharacter.h"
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
    for (const auto& [known, texture] : textures_) {
        if (known == core)
            return texture.get();
    }
    std::unique_ptr<RendererTexture> texture;
    if (!uploadBitmap(renderer_, *core, texture))
        return nullptr;
    textures_.emplace_back(core, std::move(texture));
    return textures_.back().second.get();
}

bool BitmapTextureSet::refresh()
{
    for (auto& [core, texture] : textures_) {
        const RendererTexture* before = texture.get();
        if (!uploadBitmap(renderer_, *core, texture) || texture.get() != before)
            return false;
    }
    return true;
}

int32_t BitmapTextureSet::memoryUsage() const
{
    int32_t bytes = 0;
    for (const auto& [core, texture] : textures_)
        bytes += texture->width() * texture->height() * 4;
    return bytes;
}

} // namespace render
