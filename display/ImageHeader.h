#pragma once

#include <cstdint>

namespace display {

// Pixel size read from the header of an image that a movie will wrap.
// Image kind 5: texture containers, which the layer that draws them also sizes.
constexpr int kTextureImageKind = 5;

struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;

    // Image kinds 1 JPEG, 2 PNG, 3 GIF; false when the header cannot be read.
    static bool read(const uint8_t* bytes, int32_t length, int imageKind, ImageHeader& header);
};

} // namespace display
