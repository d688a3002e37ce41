#include "render/gpu/BitmapTextureCache.h"

#include "render/gpu/BitmapUpload.h"
#include "render/gpu/RendererTexture.h"

namespace render {

BitmapTextureCache::BitmapTextureCache(GLRenderer& renderer) : renderer_(renderer) {}

BitmapTextureCache::~BitmapTextureCache()
{
    for (auto& [bitmap, entry] : entries_)
        bitmap->removeMirror(*this);
}

RendererTexture* BitmapTextureCache::textureOf(display::SBitmapCore& bitmap)
{
    auto found = entries_.find(&bitmap);
    if (found != entries_.end() && found->second.texture && found->second.texture->isValid() &&
        found->second.uploadedAt == bitmap.changeCount())
        return found->second.texture.get();
    if (found == entries_.end()) {
        found = entries_.emplace(&bitmap, Entry {}).first;
        bitmap.addMirror(*this);
    }
    Entry& entry = found->second;
    if (!uploadBitmap(renderer_, bitmap, entry.texture))
        return nullptr;
    // Counted after the upload, which decodes pixels that were not there (a background decode's
    // changes count later, on this thread).
    entry.uploadedAt = bitmap.changeCount();
    return entry.texture.get();
}

void BitmapTextureCache::bitmapGone(display::SBitmapCore& bitmap)
{
    const auto found = entries_.find(&bitmap);
    if (found == entries_.end())
        return;
    if (found->second.texture)
        retired_.push_back(std::move(found->second.texture));
    entries_.erase(found);
}

void BitmapTextureCache::dropRetired()
{
    retired_.clear();
}

void BitmapTextureCache::releaseAll(bool contextGone)
{
    auto letGo = [contextGone](RendererTexture& texture) {
        if (contextGone)
            texture.onContextDestroyed();
        else
            texture.onContextRelease();
    };
    for (auto& [bitmap, entry] : entries_) {
        if (entry.texture)
            letGo(*entry.texture);
    }
    for (const auto& texture : retired_)
        letGo(*texture);
    retired_.clear();
}

} // namespace render
