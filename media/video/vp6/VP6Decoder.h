#pragma once

#include "media/video/vp6/VP6BitReaders.h"

#include <cstddef>
#include <cstdint>

namespace media::vp6 {

// One planar 4:2:0 picture inside a replicated border, so vectors and filters may read past its
// edges without tests.
struct VP6FrameBuffer
{
    int32_t yWidth = 0, yHeight = 0, yStride = 0;
    int32_t uvWidth = 0, uvHeight = 0, uvStride = 0;
    uint8_t* y = nullptr;
    uint8_t* u = nullptr;
    uint8_t* v = nullptr;
    uint8_t* allocation = nullptr;
    size_t allocationSize = 0;
    int32_t border = 48;

    // 0, or -1 when memory runs out.
    int32_t allocate(int32_t width, int32_t height, int32_t borderPixels, bool lumaOnly);
    void release();
    void extendBorders(bool lumaOnly);
    void copyPicture(VP6FrameBuffer& destination, bool lumaOnly) const;
};

struct VP6BlockContext
{
    uint8_t dcNonZero = 0;
    int16_t reference = 4;
    int16_t dc = 0;
};

// One 8x8 block of the macroblock being decoded: its buffers (640 bytes) and its prediction state.
struct VP6Block
{
    int16_t coefficients[64];
    int16_t residual[64];
    uint8_t prediction[128];
    uint8_t scratch[256];

    int16_t vectorX = 0, vectorY = 0;
    uint8_t mode = 1;
    uint8_t shift = 2, mask = 3;
    uint8_t plane = 0;
    uint8_t selector = 0;
};

struct VP6HuffmanTree
{
    static constexpr int32_t kFastBits = 6;
    static constexpr uint16_t kFastLeaf = 0x8000;

    uint16_t entries[22];
    uint32_t weights[12];
    // By the next kFastBits bits: kFastLeaf | code length << 8 | leaf for codes that short, else
    // the node those bits reach.
    uint16_t fast[1 << kFastBits];
};

class VP6Decoder
{
public:
    static constexpr int32_t kBorder = 48;

    // A decoder of the size (0 x 0 until a key frame sets one), or null when memory runs out.
    static VP6Decoder* create(int32_t width, int32_t height, bool lumaOnly);
    ~VP6Decoder();
    VP6Decoder(const VP6Decoder&) = delete;
    VP6Decoder& operator=(const VP6Decoder&) = delete;

    // 0, or -1 when the header is rejected (no picture changes then).
    int32_t decodeFrame(const uint8_t* data, uint32_t length);
    // 1 when the frame can be decoded; reallocates the pictures for a key frame of new size.
    int32_t parseHeader(const uint8_t* data, uint32_t length);
    int32_t setDimensions();
    void setLumaOnly(bool lumaOnly) { lumaOnly_ = lumaOnly; }
    bool lumaOnly() const { return lumaOnly_; }

    // The last decoded picture, null before the first frame.
    const VP6FrameBuffer* picture() const { return offered_; }
    void freeParked();

    // Stages of a frame, in the order decodeFrame runs them.
    void parseMacroblockTypeModel();
    void parseVectorModel();
    void parseCoefficientModel();
    void buildScanOrder();
    void buildHuffmanTrees();
    void decodeMacroblocks();

    // The repeat and tree probabilities of one context from its type counts.
    static void typeProbabilities(const uint8_t stay[10], const uint8_t change[10], uint8_t stayProbs[10],
                                  uint8_t treeProbs[10][9]);
    static void buildHuffmanTree(const uint32_t* weights, int32_t leaves, VP6HuffmanTree& tree);
    static void tokenWeights(const uint8_t* p, uint32_t* weights);
    static void runWeights(const uint8_t* r, uint32_t* weights);
    static int32_t blockVariance(const uint8_t* source, int32_t stride);
    static void filterReferenceEdge(int32_t threshold, uint8_t* first, int32_t along, int32_t across);
    static int32_t edgeAdjustment(int32_t v, int32_t threshold);
    // Dequantises and transforms coefficients (zigzag order) into the residual, clearing them.
    static void inverseTransform(int16_t* coefficients, const int16_t* factors, int32_t selector, int16_t* residual);
    void setQuantiser(int32_t quantiser);
    // The chroma vector component of four luma vectors summing to sum: rounded half away from zero.
    static int16_t averageOfFour(int32_t sum) { return int16_t(sum >= 0 ? (sum + 2) >> 2 : (sum + 1) >> 2); }
    // Whether a block at (x, y) (quarter pixels) moved by (dx, dy) stays within what references supply.
    static bool vectorAccepted(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t size, int32_t width, int32_t height)
    {
        return x + dx >= -376 && x + dx + size < 4 * width + 376 && y + dy >= -184 && y + dy + size < 4 * height + 184;
    }
    // A vector component's whole pixels (toward zero), the interpolation origin's offset from them (-1
    // for a negative component with a fraction) and the fraction in eighths from that origin.
    static void vectorParts(int32_t component, bool luma, int32_t& whole, int32_t& origin, int32_t& eighths)
    {
        const int32_t shift = luma ? 2 : 3, mask = luma ? 3 : 7;
        whole = (component < 0 ? component + mask : component) >> shift;
        eighths = (component & mask) << (luma ? 1 : 0);
        origin = eighths && component < 0 ? -1 : 0;
    }
    static int32_t dcPredictor(int32_t aboveReference, int32_t aboveDc, int32_t leftReference, int32_t leftDc,
                               int32_t reference, int32_t lastDc);
    // The tokens of the current macroblock's six blocks.
    void decodeTokensBool(VP6BoolDecoder& coder);
    void decodeTokensHuffman();

    // Header settings.
    uint8_t interFrame = 0;
    uint8_t quantiser = 0;
    uint8_t separatedTokens = 0;
    uint8_t subVersion = 0;
    uint8_t filterHeader = 0;
    uint32_t tokenOffset = 0;
    uint8_t goldenRefresh = 0;
    uint8_t referenceFilter = 0;
    uint8_t filterMode = 0;
    uint32_t varianceThreshold = 0;
    uint8_t maxVectorCode = 0;
    uint8_t filterSelection = 16;
    uint8_t useHuffman = 0;
    uint32_t widthPx = 0, heightPx = 0;
    uint32_t blockCols = 0, blockRows = 0;
    int32_t mbCols = 0, mbRows = 0;

    // Dequantisation.
    int32_t builtFor = -1;
    int16_t lumaFactors[64] = {};
    int16_t chromaFactors[64] = {};

    // Coefficient model.
    uint8_t dcProbs[2][11] = {};
    uint8_t runProbs[2][14] = {};
    uint8_t acProbs[2][3][6][11] = {};
    uint8_t dcContextProbs[2][3][5] = {};
    uint8_t positionBand[64] = {};
    uint8_t scanOrder[64] = {};
    uint8_t selectorByIndex[64] = {};
    const uint8_t* acBandOfIndex = nullptr;

    // Huffman tokens.
    VP6HuffmanTree dcTrees[2];
    VP6HuffmanTree runTrees[2];
    VP6HuffmanTree acTrees[3][2][6];
    int32_t dcZeroRun[2] = {};
    int32_t eobRun[2] = {};

    // Macroblock types and vectors.
    uint8_t stayCount[3][10] = {};
    uint8_t switchCount[3][10] = {};
    uint8_t stayProb[3][10] = {};
    uint8_t typeTreeProbs[3][10][9] = {};
    uint8_t vectorProbs[2][17] = {};
    uint8_t previousType = 0;

    VP6BoolDecoder main;
    VP6BoolDecoder tokens;
    VP6HuffmanReader huffman;
    VP6Block blocks[6];

private:
    VP6Decoder() = default;

    int32_t readBlockCount();
    int32_t readHuffman(const VP6HuffmanTree& tree);
    int32_t parseMacroblockHeader(int32_t row, int32_t column);
    void findVectorCandidates(int32_t row, int32_t column, int32_t reference, int16_t nearest[2], int16_t near[2],
                              int32_t& nearestIndex);
    void readVector(const int16_t predictor[2], int16_t out[2]);
    int32_t readDelta();
    void predictDc(int32_t reference);
    void predictBlock(int32_t b, int32_t x, int32_t y);
    void reconstructMacroblock(int32_t row, int32_t column);
    void rotate();
    VP6BlockContext& aboveOf(int32_t b)
    {
        return b < 4 ? aboveY_[2 * column_ + (b & 1)] : b == 4 ? aboveU_[column_] : aboveV_[column_];
    }

    bool lumaOnly_ = false;
    bool decodedAny_ = false;
    VP6FrameBuffer* frames_ = nullptr;
    VP6FrameBuffer* current_ = nullptr;
    VP6FrameBuffer* previous_ = nullptr;
    VP6FrameBuffer* golden_ = nullptr;
    VP6FrameBuffer* parked_ = nullptr;
    const VP6FrameBuffer* offered_ = nullptr;

    uint8_t* modes_ = nullptr;
    int16_t* vectors_ = nullptr;
    VP6BlockContext* aboveY_ = nullptr;
    VP6BlockContext* aboveU_ = nullptr;
    VP6BlockContext* aboveV_ = nullptr;
    VP6BlockContext left_[4];
    int16_t lastDc_[3][3] = {};
    int32_t context_ = 0;
    int32_t column_ = 0;
};

} // namespace media::vp6
