#include "render/gpu/BitmapUpload.h"

#include "display/bitmap/SBitmapCore.h"
#include "render/gpu/RendererTexture.h"

namespace render {

namespace {

// Premultiplied 32-bit pixels, stored B, G, R, A: the renderer swaps red and blue when sampling.
constexpr int32_t kPremultipliedFormat = 11;

} // namespace

bool uploadBitmap(GLRenderer& renderer, display::SBitmapCore& bitmap, std::unique_ptr<RendererTexture>& texture)
{
    bitmap.ensureDecoded();
    if (!bitmap.hasPixels() || bitmap.format() != display::SBitmapCore::Premultiplied32)
        return false;
    const uint32_t flags = GPUTexture::kSwapRedBlue | (bitmap.hasAlpha() ? GPUTexture::kHasAlpha : 0);
    if (!texture || texture->formatFlags() != flags)
        texture = std::make_unique<RendererTexture>(renderer, flags);
    if (!texture->allocate(bitmap.width(), bitmap.height(), kPremultipliedFormat))
        return false;
    bitmap.lockBits(false);
    const bool uploaded = texture->upload(0, 0, bitmap.width(), bitmap.height(), bitmap.pixels(), bitmap.rowBytes(), kPremultipliedFormat);
    bitmap.unlockBits();
    return uploaded;
}

} // namespace render
