#pragma once

#include <cstdint>

namespace stage3d::qtf {

// What one block of a packed record holds and where it goes.
enum class QtfPlane : uint8_t {
    OrByte3,
    PvrtcFlags,
    Words0,
    Words4,
    Words12,
    Groups2,
    OrByte1,
    OrByte11,
    Modes7,
    Modes15,
    DeferredWords4,
    DeferredWords12,
    Dxt1Colours,
    Dxt5AlphaEnds,
    Dxt5Colours,
    PvrtcColours,
    Etc1Colours,
    Etc2Colours,
    EacBases,
};

// The image plane being placed and the blocks it goes to.
struct QtfPlaneImage {
    QtfPlane plane;
    uint8_t* blocks;
    uint32_t blockBytes;
    uint32_t blocksX;
    uint32_t blocksY;
    // The EAC and ETC2 colour halves of 16-byte blocks start here.
    uint32_t colourOffset;
    int32_t target;
    bool twiddled;
    int32_t code;
    // Set while decoding: the image's size.
    uint32_t width = 0;
    uint32_t height = 0;
    // Whole-image formats: the level's texels.
    uint8_t* texels = nullptr;
};

// Places one pixel of a plane image, its channels red, green and blue (or grey) and alpha, into
// the blocks or texels the image fills.
void placePlaneImagePixel(QtfPlaneImage& image, uint32_t x, uint32_t y, const int32_t channels[4]);

} // namespace stage3d::qtf
