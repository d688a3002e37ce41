#pragma once

#include "media/video/sorenson/SorensonBits.h"

#include <cstdint>

namespace media {
struct PixelBufferDesc;
struct YuvToRgbTable;
} // namespace media

namespace media::sorenson {

enum : int32_t {
    kEncodeOk = 0,
    kEncodeOutputFull = 2,
    kEncodeBadSource = 6,
    kEncodeNoCode = 13,
    kEncodeBadSettings = 16,
    kEncodeBadMode = 44,
    kEncodeBadQuantiserChange = 47,
    kEncodeBadVector = 48,
    kEncodeNoEncoder = 49,
};

// Macroblock modes of the encoder.
enum : int16_t { kModeInter = 0, kModeInterQ = 1, kModeFourVectors = 2, kModeIntra = 3, kModeIntraQ = 4 };

struct EncoderSettings
{
    int32_t size = 48;
    // Disposable inter frames after each referenced inter frame.
    int32_t disposableCount = 0;
    // Lets rate control skip frames, and applies the minimum quality.
    int64_t frameSkipping = 0;
    int32_t minimumQuality = 0;
    int64_t noMotionSearch = 0;
    int64_t deblocking = 0;
    // Intra frames of the budget regime start at the intra quantiser (else the inter one).
    int64_t rateStartMode = 0;
};
static_assert(sizeof(EncoderSettings) == 48);

// The quantiser of each macroblock: fixed by a quality, or following a bit budget per frame.
class RateControl
{
public:
    void prepare(int32_t budgetBytes, int32_t macroblocks, int32_t quality, int32_t startMode);
    bool shouldSkip();
    int32_t startFrame(const BitStream* writer, bool inter);
    // May change the quantiser, raising mode 0 to 1 and 3 to 4; answers the change.
    int32_t startMacroblock(int16_t& mode);
    void undoMacroblock();
    void endMacroblock();
    void endRow();
    void endFrame();
    void setHighestQuantiser(int32_t q);

    int32_t quantiser() const { return qp_; }
    int32_t balance() const { return balance_; }
    int32_t target() const { return target_; }
    int32_t rowTarget() const { return rowTarget_; }
    int32_t nextIntra() const { return nextIntra_; }
    int32_t nextInter() const { return nextInter_; }
    int32_t budget() const { return budget_; }
    void setQuantiserForTest(int32_t qp) { qp_ = qp; }

private:
    int64_t spent() const;

    int32_t balance_ = 0;
    const BitStream* writer_ = nullptr;
    bool inter_ = false;
    bool previousInter_ = true;
    int32_t qp_ = 0;
    int32_t dquant_ = 0;
    bool firstFrame_ = true;
    int32_t budget_ = 0;
    int32_t target_ = 0;
    int32_t nextIntra_ = 0;
    int32_t nextInter_ = 0;
    int32_t rowTarget_ = 0;
    int32_t macroblocks_ = 0;
    int32_t quality_ = 0;
    int32_t highest_ = 31;
    int32_t startMode_ = 0;
    int32_t coded_ = 0;
    int32_t quantiserSum_ = 0;
};

// The fixed-quality quantiser: quality 0 gives 31, 100 gives 1.
int32_t quantiserOfQuality(int32_t quality);

struct EncoderPlanes
{
    const uint8_t* luma = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
};

struct EncodedFrame
{
    int32_t length = 0;
    int32_t type = -1;
    int32_t figure = 0;
    // The reconstruction a decoder of the stream holds after the frame.
    EncoderPlanes reconstruction;
};

// Sorenson H.263 encoder of one size; its reconstruction alternates between two frames exactly as
// a decoder's buffers do.
class SorensonEncoder
{
public:
    static SorensonEncoder* create(int32_t width, int32_t height);
    ~SorensonEncoder();
    SorensonEncoder(const SorensonEncoder&) = delete;
    SorensonEncoder& operator=(const SorensonEncoder&) = delete;

    // Source planes of the padded size; capacity is out's size in bytes. figure may be null.
    int32_t encodeFrame(const EncoderPlanes& source, bool isKey, int32_t bytesPerFrame, int32_t quality, uint8_t* out,
                        int32_t capacity, float frameRate, bool wantFigure, EncodedFrame& result);

    void applySettings(const EncoderSettings& settings);
    EncoderSettings settings() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t paddedWidth() const { return paddedWidth_; }
    int32_t paddedHeight() const { return paddedHeight_; }
    int32_t macroblocks() const { return macroblocks_; }
    int32_t* refreshCounters() { return refresh_; }
    const int16_t* modes() const { return modes_; }
    // Ten per macroblock: the 16 x 16 vector, then the four block vectors, in half pixels.
    const int32_t* motionRecords() const { return motion_; }
    RateControl& rateControl() { return rate_; }
    int32_t framesEncoded() const { return framesEncoded_; }

private:
    SorensonEncoder() = default;
    bool allocate(int32_t width, int32_t height);

    struct Frame
    {
        uint8_t* luma = nullptr;
        uint8_t* cb = nullptr;
        uint8_t* cr = nullptr;
    };

    int32_t estimateMotion(const EncoderPlanes& source, float frameRate, bool wantFigure, int32_t& figure);
    int32_t keyFrameFigure(const EncoderPlanes& source, float frameRate);
    void randomiseRefreshPhases();
    void buildHalfPelPlanes();
    uint32_t nextRandom();

    int32_t codeIntraMacroblock(const EncoderPlanes& source, int32_t index, int16_t mode, int32_t dquant, bool inInter);
    int32_t codeInterMacroblock(const EncoderPlanes& source, int32_t index, int16_t mode, int32_t dquant);
    int32_t writeMacroblockHeader(bool notCoded, int32_t cbp, bool inInter, int16_t mode, int32_t dquant);
    // Luma prediction at a half-pixel vector from the reference's planes.
    void predictLuma(int32_t x, int32_t y, int32_t vx, int32_t vy, uint8_t* out) const;
    void predictChroma(int32_t x, int32_t y, int32_t cx, int32_t cy);

    int32_t framesEncoded_ = 0;
    int32_t temporalReference_ = -1;
    int32_t pictureType_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t paddedWidth_ = 0;
    int32_t paddedHeight_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int32_t macroblocks_ = 0;
    RateControl rate_;
    BitStream writer_;
    int32_t lumaStride_ = 0;
    int32_t chromaStride_ = 0;
    Frame frames_[2];
    uint8_t* storage_[2][3] = {};
    // Half-pixel planes of the reference: horizontal, vertical, diagonal.
    uint8_t* halfPel_[3] = {};
    uint8_t* halfPelStorage_[3] = {};
    int32_t current_ = 0;
    int32_t* refresh_ = nullptr;
    int32_t* motion_ = nullptr;
    // The block vectors a decoder has met so far in the frame, eight per macroblock.
    int32_t* codedVectors_ = nullptr;
    int16_t* modes_ = nullptr;
    bool noMotionSearch_ = false;
    int32_t disposableCount_ = 0;
    int32_t disposableCounter_ = 0;
    bool frameSkipping_ = false;
    int32_t minimumQuality_ = 0;
    int32_t rateStartMode_ = 0;
    bool deblocking_ = false;
    uint64_t random_ = 0;
    const EncodeTables* tables_ = nullptr;
};

// A block's DC byte (intra) and coefficient events in zigzag order; levels in raster order.
void writeBlockCoefficients(BitStream& writer, const VlcEncodeTable& tcoef, const int32_t* levels, bool intra, bool coded);

int32_t sad16x16(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t referenceStride, int32_t limit);
int32_t sad8x8(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t referenceStride, int32_t limit);

// The camera-side handle: RGB input converted into padded 4:2:0 planes, then coded.
struct SorensonEncoderHandle
{
    SorensonEncoder* encoder = nullptr;
    YuvToRgbTable* table = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* planes[3] = {};
};

// Callers hold the QuantTable and the DequantTable while encoding.
SorensonEncoderHandle* openSorensonEncoder(int32_t width, int32_t height);
int32_t encodeSorensonFrame(SorensonEncoderHandle* handle, const PixelBufferDesc& source, bool isKey, int32_t bytesPerFrame,
                            int32_t quality, uint8_t* out, int32_t* inOutLength, int32_t* outFigure, float frameRate,
                            int32_t* outType);
// The same from planes of the handle's padded size.
int32_t encodeSorensonPlanes(SorensonEncoderHandle* handle, const EncoderPlanes& source, bool isKey, int32_t bytesPerFrame,
                             int32_t quality, uint8_t* out, int32_t* inOutLength, int32_t* outFigure, float frameRate,
                             int32_t* outType, EncoderPlanes* reconstruction);
void closeSorensonEncoder(SorensonEncoderHandle* handle);
int32_t setSorensonEncoderSettings(SorensonEncoderHandle* handle, const EncoderSettings& settings);
int32_t getSorensonEncoderSettings(SorensonEncoderHandle* handle, EncoderSettings& settings);

// RGB (format 2: B, G, R; format 3: B, G, R, ignored) into 4:2:0 planes of the padded size, the
// padding repeating the last column and row.
void rgbToYuv420(const PixelBufferDesc& source, int32_t paddedWidth, int32_t paddedHeight, uint8_t* luma, uint8_t* cb,
                 uint8_t* cr);

} // namespace media::sorenson
