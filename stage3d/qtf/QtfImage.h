#pragma once

#include "stage3d/qtf/QtfReader.h"

#include <cstdint>

namespace codecs {
class BitmapSink;
}

namespace display {
class TextureImages;
}

namespace stage3d::qtf {

// A texture container loaded as a picture: a 32-bit preview of every mip level in one atlas and,
// for the block formats, one panel each for the DXT, PVRTC and ETC1 data decoded in software.
class QtfImage {
public:
    // The bytes are neither copied nor owned and must outlive the image.
    QtfImage(const uint8_t* bytes, uint64_t length, codecs::BitmapSink* bitmap, int32_t contentVersion);

    // False when the container was refused; otherwise the preview's size and alpha are known.
    bool info(bool* hasAlphaOut = nullptr);
    // Fills the bitmap with the preview; false only when its pixels cannot be made.
    bool draw();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }

private:
    // Copies every level present of every face of the reader's buffer, the panel starting at `left`.
    void copyLevels(uint8_t* pixels, int32_t rowBytes, int32_t left);

    QtfReader reader_;
    codecs::BitmapSink* bitmap_;
    bool ok_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool hasAlpha_ = false;
};

// The previews of loaded containers, as the display's bitmaps ask for them.
display::TextureImages& qtfTextureImages();

} // namespace stage3d::qtf
