#pragma once

#include <cstdint>
#include <vector>

namespace codecs {

// What the bitmap encoder tells a JPEG XR encoder about one image.
struct JxrEncodeSettings {
    static constexpr int32_t kFormatWithAlpha = 17;
    static constexpr int32_t kFormatWithoutAlpha = 1;
    static constexpr int32_t kSubsampling420 = 1;
    static constexpr int32_t kSubsampling422 = 2;
    static constexpr int32_t kSubsampling444 = 3;

    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = kFormatWithoutAlpha;
    int32_t subsampling = kSubsampling444;
    bool lossless = false;
    // The encoder's quantization parameter; unused for lossless coding.
    int32_t quantizer = 0;
    // Low-order refinement bits left out.
    int32_t trimFlexBits = 0;
};

// The finished stream of one encode.
struct JxrEncodedStream {
    std::vector<uint8_t> stream;
};

// Fills one 16 x 16 macroblock (column and row counted in macroblocks) row by row, red, green, blue and,
// for the format with alpha, alpha per pixel; positions outside the image are zero.
using JxrMacroblockFetch = void (*)(void* user, int32_t column, int32_t row, uint8_t* block);

// A JPEG XR encoder: the image codecs provide one, the player hands it to whoever encodes.
class JxrEncoder {
public:
    virtual ~JxrEncoder() = default;
    // 0 with the stream in the container, a negative status on failure.
    virtual int32_t encode(const JxrEncodeSettings& settings, JxrMacroblockFetch fetch, void* user, JxrEncodedStream& container) = 0;
};

} // namespace codecs
