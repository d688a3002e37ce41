#pragma once

#include "media/video/sorenson/SorensonBits.h"

#include <cstdint>

namespace media {
struct VideoFrameHandle;
struct PixelBufferDesc;
} // namespace media

namespace media::sorenson {

// Codes answered by the picture decoder.
enum : int32_t {
    kDecodeOk = 0,
    kDecodeTruncated = 4,
    kDecodeInvalid = 12,
    kDecodeUnknownOption = 16,
    kDecodeSizeChanged = 30,
    kDecodeBadMacroblock = 44,
    kDecodeNoDecoder = 49,
};

enum : int32_t { kPostFilterOption = 8 };
// Post-filter modes: follow the picture header, never (any other value), always.
enum : int32_t { kFilterByHeader = 0, kFilterNever = 1, kFilterAlways = 2 };

struct FramePlanes
{
    uint8_t* luma = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
};

// A Sorenson H.263 picture decoder of one size: two frame buffers with 16-sample borders that
// alternate as the picture being decoded and its reference.
class SorensonDecoder
{
public:
    static SorensonDecoder* create(int32_t width, int32_t height);
    ~SorensonDecoder();
    SorensonDecoder(const SorensonDecoder&) = delete;
    SorensonDecoder& operator=(const SorensonDecoder&) = delete;

    // 0 with the output planes, or an error code; a failed picture leaves the reference as it was.
    int32_t decodePicture(const uint8_t* data, int32_t length, FramePlanes& output);
    static int32_t probe(const uint8_t* data, int32_t length, int32_t* type, int32_t* width, int32_t* height);

    void setPostFilterMode(int32_t mode) { postFilterMode_ = mode; }
    int32_t postFilterMode() const { return postFilterMode_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t lumaStride() const { return lumaStride_; }
    int32_t chromaStride() const { return chromaStride_; }
    int32_t framesDecoded() const { return framesDecoded_; }
    int32_t currentIndex() const { return current_; }
    const FramePlanes& buffer(int32_t index) const { return frames_[index]; }
    FramePlanes& buffer(int32_t index) { return frames_[index]; }
    int32_t quantiserAt(int32_t macroblock) const { return quantisers_[macroblock]; }

private:
    SorensonDecoder() = default;
    bool allocate(int32_t width, int32_t height);

    void decodeInter(const PictureHeader& header, int32_t& error);
    void decodeIntra(const PictureHeader& header);
    void decodeMotionVectors(int32_t index, int32_t column, int32_t row, int32_t type);
    void predict(int32_t index, int32_t column, int32_t row, int32_t type, int32_t codedBlocks);
    void copyMacroblock(int32_t column, int32_t row);
    // Residual of one inter block into the residual area; false when the block has no coefficients.
    void decodeResidual(int32_t block, int32_t qp, int32_t version);
    void decodeIntraBlock(uint8_t* out, int32_t stride, bool coded, int32_t qp, int32_t version);
    // Coefficient events from a zigzag position; the last position stored, -1 for none, or -2 when
    // the run left the block.
    int32_t readCoefficients(int32_t* coefficients, int32_t position, int32_t qp, int32_t version);
    void extendEdges(const FramePlanes& planes);
    // The deblocked picture of source into target, which may be source itself.
    void postFilter(const FramePlanes& source, const FramePlanes& target) const;

    int32_t paddedWidth_ = 0;
    int32_t paddedHeight_ = 0;
    int32_t macroblocks_ = 0;
    int32_t framesDecoded_ = 0;
    BitStream reader_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int16_t* types_ = nullptr;
    int32_t* quantisers_ = nullptr;
    int32_t* vectors_ = nullptr;
    int32_t current_ = 0;
    FramePlanes frames_[2];
    uint8_t* storage_[2][3] = {};
    int32_t lumaStride_ = 0;
    int32_t chromaStride_ = 0;
    int32_t postFilterMode_ = kFilterByHeader;
    int16_t residual_[384] = {};
    // The post-filter's strengths of each macroblock row's 8-column blocks.
    int16_t* blockStrengths_ = nullptr;
    const DecodeTables* tables_ = nullptr;
};

// The deblocking strength of a quantiser (0 for 0).
int32_t deblockingStrength(int32_t qp);
// The motion vector predictor's median.
int32_t medianOf3(int32_t a, int32_t b, int32_t c);
// The predictor of block k's vector (block 0 for one-vector macroblocks) from the block vectors of
// the picture's macroblocks (eight per macroblock, a one-vector macroblock's in all four slots).
void predictVector(const int32_t* vectors, int32_t columns, int32_t index, int32_t row, int32_t block, int32_t out[2]);
// Chroma vector component of a one-vector macroblock and of a four-vector one (sum of four).
int32_t chromaVector(int32_t v);
int32_t chromaVectorOfSum(int32_t sum);

// The handle the video decoders hold: its codec context is a SorensonDecoder (null when creating it
// failed, so every decode answers 49). Callers hold the DequantTable while decoding.
VideoFrameHandle* openSorensonDecoder(int32_t width, int32_t height);
int32_t decodeSorensonFrame(VideoFrameHandle* handle, const uint8_t* data, int32_t length, const PixelBufferDesc* target);
int32_t probeSorensonFrame(VideoFrameHandle* handle, const uint8_t* data, int32_t length, int32_t* type, int32_t* width,
                           int32_t* height);
struct SorensonOption
{
    int32_t key;
    int32_t value;
};
int32_t setSorensonOption(VideoFrameHandle* handle, const SorensonOption& option);
void closeSorensonDecoder(VideoFrameHandle* handle);
// Drops one user of the shared decoding tables; the remaining count.
int32_t releaseSorensonDecodeTables();

} // namespace media::sorenson
