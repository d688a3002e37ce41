#include "render/gpu/BitmapUpload.h"

#include "display/bitmap/SBitmapCore.h"
#include "render/gpu/RendererTexture.h"

#include <algorithm>
#include <vector>

namespace render {

namespace {

// Premultiplied 32-bit pixels, stored B, G, R, A: the renderer swaps red and blue when sampling.
constexpr int32_t kPremultipliedFormat = 11;
// Premultiplied bytes R, G, B, A.
constexpr int32_t kConvertedFormat = 15;

// The pixels of any other format, fetched as the software rasterizer samples them.
std::vector<uint8_t> convertedPixels(const display::SBitmapCore& bitmap)
{
    std::vector<uint8_t> bytes(size_t(bitmap.width()) * size_t(bitmap.height()) * 4);
    uint8_t* out = bytes.data();
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x, out += 4) {
            const display::LanePixel p = bitmap.fetch(x, y);
            out[0] = uint8_t(std::min<uint16_t>(p.r, 255));
            out[1] = uint8_t(std::min<uint16_t>(p.g, 255));
            out[2] = uint8_t(std::min<uint16_t>(p.b, 255));
            out[3] = uint8_t(std::min<uint16_t>(p.a, 255));
        }
    }
    return bytes;
}

} // namespace

bool uploadBitmap(GLRenderer& renderer, display::SBitmapCore& bitmap, std::unique_ptr<RendererTexture>& texture)
{
    bitmap.ensureDecoded();
    if (!bitmap.hasPixels() || bitmap.format() == display::SBitmapCore::External)
        return false;
    const bool direct = bitmap.format() == display::SBitmapCore::Premultiplied32;
    const int32_t format = direct ? kPremultipliedFormat : kConvertedFormat;
    const uint32_t flags = (direct ? GPUTexture::kSwapRedBlue : 0) | (bitmap.hasAlpha() ? GPUTexture::kHasAlpha : 0);
    if (!texture || texture->formatFlags() != flags)
        texture = std::make_unique<RendererTexture>(renderer, flags);
    if (!texture->allocate(bitmap.width(), bitmap.height(), format))
        return false;
    bitmap.lockBits(false);
    bool uploaded = false;
    if (direct) {
        uploaded = texture->upload(0, 0, bitmap.width(), bitmap.height(), bitmap.pixels(), bitmap.rowBytes(), format);
    } else {
        const std::vector<uint8_t> bytes = convertedPixels(bitmap);
        uploaded = texture->upload(0, 0, bitmap.width(), bitmap.height(), bytes.data(), bitmap.width() * 4, format);
    }
    bitmap.unlockBits();
    return uploaded;
}

} // namespace render
