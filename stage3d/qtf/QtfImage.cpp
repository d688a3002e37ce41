#include "stage3d/qtf/QtfImage.h"

#include "codecs/BitmapSink.h"
#include "codecs/PlayerRules.h"
#include "display/bitmap/TextureImages.h"

#include <algorithm>
#include <cstring>

namespace stage3d::qtf {

namespace {

// Where each face of a cube level sits in its cross, in units of the level's width.
constexpr int32_t kCrossX[6] = {0, 2, 1, 1, 3, 1};
constexpr int32_t kCrossY[6] = {1, 1, 2, 0, 1, 1};

int32_t panelCount(int32_t code)
{
    return code >= kQtfPacked && code <= kQtfRawAlpha ? 3 : code <= kQtfRgba ? 1 : 0;
}

class QtfTextureImages final : public display::TextureImages
{
public:
    bool previewSize(const uint8_t* bytes, int32_t length, const codecs::PlayerRules& rules, int32_t& width, int32_t& height,
                     bool& hasAlpha) override
    {
        QtfImage image(bytes, uint64_t(std::max(0, length)), nullptr, rules.swfVersion());
        if (!image.info() || !rules.isBitmapSizeAllowed(image.width(), image.height()))
            return false;
        width = image.width();
        height = image.height();
        hasAlpha = image.hasAlpha();
        return true;
    }
    bool drawPreview(const uint8_t* bytes, int32_t length, const codecs::PlayerRules& rules, codecs::BitmapSink& bitmap) override
    {
        QtfImage image(bytes, uint64_t(std::max(0, length)), &bitmap, rules.swfVersion());
        return image.info() && rules.isBitmapSizeAllowed(image.width(), image.height()) && image.draw();
    }
};

} // namespace

display::TextureImages& qtfTextureImages()
{
    static QtfTextureImages images;
    return images;
}

QtfImage::QtfImage(const uint8_t* bytes, uint64_t length, codecs::BitmapSink* bitmap, int32_t contentVersion)
    : reader_(bytes, length, contentVersion, true, 0), bitmap_(bitmap), ok_(reader_.decode(QtfTarget::Decode))
{
}

bool QtfImage::info(bool* hasAlphaOut)
{
    if (!ok_)
        return false;
    const int32_t w = int32_t(reader_.width()), h = int32_t(reader_.height());
    width_ = reader_.isCube() ? 4 * w : w;
    height_ = reader_.isCube() ? 3 * (h / 2) + 3 * h : h + h / 2;
    const int32_t code = reader_.formatCode() & 0xF;
    if (code >= kQtfPacked && code <= kQtfRawAlpha)
        width_ *= 3;
    hasAlpha_ = code == kQtfRgba || code == kQtfPackedAlpha || code == kQtfRawAlpha;
    if (hasAlphaOut)
        *hasAlphaOut = true;
    return true;
}

bool QtfImage::draw()
{
    if (!bitmap_ || !info() || !bitmap_->createPixels(codecs::PixelFormat::Argb32, width_, height_, nullptr))
        return false;
    bitmap_->setHasAlpha(hasAlpha_);
    bitmap_->lockBits(true);
    uint8_t* pixels = bitmap_->pixels();
    if (!pixels) {
        bitmap_->unlockBits();
        return false;
    }
    const int32_t rowBytes = bitmap_->rowBytes();
    const int32_t panels = panelCount(reader_.formatCode() & 0xF);
    if (panels == 3) {
        const QtfTarget targets[3] = {QtfTarget::DecodeDxt, QtfTarget::DecodePvrtc, QtfTarget::DecodeEtc1};
        for (int32_t panel = 0; panel < 3; ++panel) {
            reader_.decode(targets[panel]);
            copyLevels(pixels, rowBytes, panel * (width_ / 3));
        }
    } else if (panels == 1) {
        copyLevels(pixels, rowBytes, 0);
    }
    bitmap_->unlockBits();
    return true;
}

void QtfImage::copyLevels(uint8_t* pixels, int32_t rowBytes, int32_t left)
{
    const int32_t w = int32_t(reader_.width()), h = int32_t(reader_.height());
    int32_t levelX = 0;
    for (int32_t level = 0; level < reader_.levelCount(); ++level) {
        const int32_t lw = std::max(1, w >> level), lh = std::max(1, h >> level);
        // Level 0 on top, level 1 below it, each later one right of the one before.
        const int32_t levelY = level == 0 ? 0 : reader_.isCube() ? 3 * h : h;
        if (level >= 2)
            levelX += reader_.isCube() ? 4 * std::max(1, w >> (level - 1)) : std::max(1, w >> (level - 1));
        if (reader_.emptyLevel(level))
            continue;
        for (int32_t face = 0; face < reader_.faceCount(); ++face) {
            const uint8_t* texels = reader_.levelData(level, face);
            if (!texels)
                continue;
            const int32_t x = left + levelX + (reader_.isCube() ? kCrossX[face] * lw : 0);
            const int32_t y = levelY + (reader_.isCube() ? kCrossY[face] * lw : 0);
            for (int32_t row = 0; row < lh && y + row < height_; ++row) {
                uint8_t* to = pixels + int64_t(y + row) * rowBytes + int64_t(x) * 4;
                const uint8_t* from = texels + int64_t(row) * lw * 4;
                // The bitmap holds premultiplied colour.
                for (int32_t i = 0; i < lw && x + i < width_; ++i, to += 4, from += 4) {
                    const uint32_t a = from[3];
                    for (int c = 0; c < 3; ++c)
                        to[c] = hasAlpha_ ? uint8_t((from[c] * a + 127) / 255) : from[c];
                    to[3] = hasAlpha_ ? uint8_t(a) : 255;
                }
            }
        }
    }
}

} // namespace stage3d::qtf
