#include "media/video/vp6/VP6Codec.h"
#include "media/video/vp6/VP6Decoder.h"
#include "media/video/vp6/VP6Tables.h"
#include "media/vp6/VP6StreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace media::vp6 {
namespace {

using testing::VP6BitWriter;
using testing::VP6BoolEncoder;
using testing::VP6FrameChoices;
using testing::VP6StreamSettings;
using testing::VP6StreamWriter;

TEST(VP6BoolDecoderTest, SplitsAndNormalisation)
{
    const uint8_t zeroTop[4] = {0x00, 0xff, 0xff, 0xff}, oneTop[4] = {0x01, 0, 0, 0};
    VP6BoolDecoder d;
    // Probability 0 splits at 1: only a zero top byte decides 0.
    d.init(zeroTop, zeroTop + 4);
    EXPECT_EQ(d.decodeBool(0), 0);
    d.init(oneTop, oneTop + 4);
    EXPECT_EQ(d.decodeBool(0), 1);
    EXPECT_EQ(d.range, 254u);
    // 255 at range 255 splits at 254.
    const uint8_t below[4] = {253, 0xff, 0xff, 0xff}, at[4] = {254, 0, 0, 0};
    d.init(below, below + 4);
    EXPECT_EQ(d.decodeBool(255), 0);
    EXPECT_EQ(d.range, 254u);
    d.init(at, at + 4);
    EXPECT_EQ(d.decodeBool(255), 1);
    // The equiprobable decision shifts once: a 0 from range 255 leaves 256, and from 256 stays there.
    const uint8_t bits[4] = {0x40, 0, 0, 0};
    d.init(bits, bits + 4);
    EXPECT_EQ(d.decodeBit(), 0);
    EXPECT_EQ(d.range, 256u);
    EXPECT_EQ(d.decodeBit(), 1);
    EXPECT_EQ(d.range, 256u);
    // An empty partition decides 0 whatever the probability; a 7-bit probability 0 reads as 1.
    d.init(zeroTop, zeroTop);
    for (uint32_t prob : {0u, 1u, 128u, 255u})
        EXPECT_EQ(d.decodeBool(prob), 0);
    EXPECT_EQ(d.decodeBit(), 0);
    EXPECT_EQ(d.readProbability(), 1);
}

TEST(VP6BoolDecoderTest, HeaderReaderRefillsAcrossWords)
{
    const uint8_t bytes[6] = {0xab, 0xcd, 0xef, 0x12, 0x34, 0x56};
    VP6HeaderReader r;
    r.init(bytes, 6);
    EXPECT_EQ(r.readBits(28), 0xabcdef1u);
    EXPECT_EQ(r.readBits(12), 0x234u);
    EXPECT_EQ(r.readBits(8), 0x56u);
    EXPECT_EQ(r.readBits(16), 0u);
}

std::unique_ptr<VP6Decoder> decoderOf(int32_t width, int32_t height, bool lumaOnly = false)
{
    return std::unique_ptr<VP6Decoder>(VP6Decoder::create(width, height, lumaOnly));
}

TEST(VP6HeaderTest, RejectsLateSubVersionsAndInterlace)
{
    auto decoder = decoderOf(0, 0);
    // Key frame, quantiser 5, separated tokens; sub-version 9, then interlaced sub-version 8.
    const uint8_t subVersion9[8] = {0x0b, 9 << 3, 0, 8, 1, 1, 1, 1};
    EXPECT_EQ(decoder->parseHeader(subVersion9, 8), 0);
    EXPECT_EQ(decoder->subVersion, 9);
    const uint8_t interlaced[8] = {0x0b, 8 << 3 | 1, 0, 8, 1, 1, 1, 1};
    EXPECT_EQ(decoder->parseHeader(interlaced, 8), 0);
    // An inter frame before any size is rejected.
    const uint8_t inter[4] = {0x8b, 0, 4, 0};
    EXPECT_EQ(decoder->parseHeader(inter, 4), 0);
    EXPECT_EQ(decoder->decodeFrame(inter, 4), -1);
}

TEST(VP6HeaderTest, VarianceThresholdShiftsBelowSubVersion8)
{
    for (auto [subVersion, expected] : {std::pair {7, 96u}, std::pair {8, 3u}}) {
        VP6StreamSettings settings;
        settings.subVersion = subVersion;
        settings.filterHeader = 1;
        VP6StreamWriter writer(settings, 1);
        VP6FrameChoices choices;
        choices.filterMode = 2;
        choices.thresholdBits = 3;
        choices.maxVectorCode = 5;
        choices.filterSelection = 9;
        const std::vector<uint8_t> frame = writer.writeFrame(choices);
        auto decoder = decoderOf(0, 0);
        ASSERT_EQ(decoder->parseHeader(frame.data(), uint32_t(frame.size())), 1);
        EXPECT_EQ(decoder->filterMode, 2);
        EXPECT_EQ(decoder->varianceThreshold, expected);
        EXPECT_EQ(decoder->maxVectorCode, 5);
        EXPECT_EQ(decoder->filterSelection, subVersion < 8 ? 16 : 9);
        EXPECT_EQ(decoder->widthPx, 64u);
        EXPECT_EQ(decoder->heightPx, 48u);
    }
}

TEST(VP6FrameBufferTest, LayoutAndBorders)
{
    VP6FrameBuffer frame;
    ASSERT_EQ(frame.allocate(16, 16, 48, false), 0);
    EXPECT_EQ(frame.yStride, 112);
    EXPECT_EQ(frame.uvStride, 64);
    EXPECT_EQ(frame.allocationSize, size_t(112 + 12544 + 7168));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            frame.y[y * frame.yStride + x] = uint8_t(16 * y + x);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            frame.u[y * frame.uvStride + x] = uint8_t(100 + 8 * y + x);
            frame.v[y * frame.uvStride + x] = uint8_t(200 + x);
        }
    frame.extendBorders(false);
    EXPECT_EQ(frame.y[-48 * frame.yStride - 48], frame.y[0]);
    EXPECT_EQ(frame.y[(15 + 48) * frame.yStride + 15 + 47], frame.y[15 * frame.yStride + 15]);
    EXPECT_EQ(frame.y[5 * frame.yStride - 48], frame.y[5 * frame.yStride]);
    EXPECT_EQ(frame.u[-24 * frame.uvStride - 24], frame.u[0]);
    EXPECT_EQ(frame.v[(7 + 24) * frame.uvStride + 7 + 23], frame.v[7 * frame.uvStride + 7]);
    frame.release();
    ASSERT_EQ(frame.allocate(16, 16, 48, true), 0);
    EXPECT_EQ(frame.allocationSize, size_t(112 + 12544));
    EXPECT_EQ(frame.u, nullptr);
    EXPECT_EQ(frame.v, nullptr);
    frame.release();
}

// Writes the coefficient model's updates: none but those the caller's function asks for.
std::vector<uint8_t> coefficientModel(bool (*update)(int stage, int plane, int node, uint8_t& value))
{
    VP6BoolEncoder e;
    uint8_t value = 0;
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 11; ++node) {
            const bool changed = update(0, plane, node, value);
            e.encodeBool(changed, kDcUpdateProbs[plane][node]);
            if (changed)
                e.writeProbability(value);
        }
    e.encodeBool(0, 128);
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 14; ++node)
            e.encodeBool(0, kRunUpdateProbs[plane][node]);
    for (int context = 0; context < 3; ++context)
        for (int plane = 0; plane < 2; ++plane)
            for (int band = 0; band < 6; ++band)
                for (int node = 0; node < 11; ++node) {
                    const bool changed = update(1 + context, plane, node + 11 * band, value);
                    e.encodeBool(changed, kAcUpdateProbs[context][plane][band][node]);
                    if (changed)
                        e.writeProbability(value);
                }
    return e.finish();
}

TEST(VP6CoefficientModelTest, KeyFrameDefaultsCarryBetweenEntriesOfANode)
{
    // Plane 0 node 3 becomes 200; AC context 1, plane 0, band 2 node 3 becomes 50.
    const std::vector<uint8_t> bytes = coefficientModel([](int stage, int plane, int node, uint8_t& value) {
        if (stage == 0 && plane == 0 && node == 3)
            return value = 200, true;
        if (stage == 2 && plane == 0 && node == 2 * 11 + 3)
            return value = 50, true;
        return false;
    });
    auto decoder = decoderOf(16, 16);
    decoder->interFrame = 0;
    decoder->main.init(bytes.data(), bytes.data() + bytes.size());
    decoder->parseCoefficientModel();
    EXPECT_EQ(decoder->dcProbs[0][3], 200);
    EXPECT_EQ(decoder->dcProbs[1][3], 200);
    EXPECT_EQ(decoder->dcProbs[1][2], 128);
    EXPECT_EQ(decoder->acProbs[1][0][5][3], 200);
    EXPECT_EQ(decoder->acProbs[0][1][1][3], 200);
    EXPECT_EQ(decoder->acProbs[0][1][2][3], 50);
    EXPECT_EQ(decoder->acProbs[0][1][3][3], 50);
    EXPECT_EQ(decoder->acProbs[1][2][5][3], 50);
    EXPECT_EQ(std::memcmp(decoder->runProbs, kDefaultRunProbs, sizeof decoder->runProbs), 0);

    // On an inter frame an entry without an update keeps its value.
    const std::vector<uint8_t> none = coefficientModel([](int, int, int, uint8_t&) { return false; });
    decoder->interFrame = 1;
    decoder->main.init(none.data(), none.data() + none.size());
    decoder->parseCoefficientModel();
    EXPECT_EQ(decoder->dcProbs[1][3], 200);
    EXPECT_EQ(decoder->acProbs[0][1][2][3], 50);
    // Node 0 of context 2 with probability 1: clamp(-16 + ((142 + 128) >> 8), 1, 255) = 1.
    decoder->dcProbs[0][0] = 1;
    decoder->main.init(none.data(), none.data() + none.size());
    decoder->parseCoefficientModel();
    EXPECT_EQ(decoder->dcContextProbs[0][2][0], 1);
}

TEST(VP6CoefficientModelTest, CustomBandsReorderTheScan)
{
    auto decoder = decoderOf(16, 16);
    std::memcpy(decoder->positionBand, kDefaultPositionBand, 64);
    decoder->positionBand[3] = 0;
    for (auto [subVersion, selector] : {std::pair {7, 4}, std::pair {6, 3}}) {
        decoder->subVersion = uint8_t(subVersion);
        decoder->buildScanOrder();
        EXPECT_EQ(decoder->scanOrder[1], 1);
        EXPECT_EQ(decoder->scanOrder[2], 3);
        EXPECT_EQ(decoder->scanOrder[3], 2);
        EXPECT_EQ(decoder->scanOrder[4], 4);
        EXPECT_EQ(decoder->selectorByIndex[2], selector);
    }
}

std::string codeOf(const VP6HuffmanTree& tree, int32_t leaf)
{
    // Depth-first over the pairs: the code of the wanted leaf's entry.
    struct Item
    {
        uint32_t entry;
        std::string code;
    };
    std::vector<Item> stack = {{0, ""}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        for (uint32_t bit = 0; bit < 2; ++bit) {
            const uint32_t f = tree.entries[item.entry + bit];
            const std::string code = item.code + char('0' + bit);
            if (f & 1) {
                if (int32_t(f >> 1) == leaf)
                    return code;
            } else {
                stack.push_back({f, code});
            }
        }
    }
    return "?";
}

TEST(VP6HuffmanTest, EvenProbabilitiesGiveTheFixedCodes)
{
    uint8_t probs[11];
    std::memset(probs, 128, sizeof probs);
    uint32_t weights[12];
    VP6Decoder::tokenWeights(probs, weights);
    const uint32_t expectedWeights[12] = {63, 63, 15, 7, 7, 7, 7, 3, 3, 3, 3, 64};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(weights[i], expectedWeights[i]) << "leaf " << i;
    VP6HuffmanTree tree;
    VP6Decoder::buildHuffmanTree(weights, 12, tree);
    const char* expected[12] = {"10",     "01",     "0011",   "00011",  "00010",  "00101",
                                "00100",  "000001", "000000", "000011", "000010", "11"};
    for (int leaf = 0; leaf < 12; ++leaf)
        EXPECT_EQ(codeOf(tree, leaf), expected[leaf]) << "leaf " << leaf;
}

// A decoder set up for the Huffman tokens of one macroblock with every probability 128; the bits
// outlive it.
std::unique_ptr<VP6Decoder> evenHuffmanDecoder(const std::vector<uint8_t>& bits)
{
    auto decoder = decoderOf(16, 16);
    std::memset(decoder->dcProbs, 128, sizeof decoder->dcProbs);
    std::memset(decoder->runProbs, 128, sizeof decoder->runProbs);
    std::memset(decoder->acProbs, 128, sizeof decoder->acProbs);
    std::memcpy(decoder->positionBand, kDefaultPositionBand, 64);
    decoder->subVersion = 8;
    decoder->buildScanOrder();
    decoder->buildHuffmanTrees();
    decoder->acBandOfIndex = kHuffmanBandOfIndex;
    decoder->huffman.init(bits.data(), bits.data() + bits.size());
    return decoder;
}

TEST(VP6HuffmanTest, BlockCountsLongRunsAndTheLargestDc)
{
    uint32_t weights[12];
    uint8_t even[14];
    std::memset(even, 128, sizeof even);
    VP6Decoder::runWeights(even, weights);
    VP6HuffmanTree runs;
    VP6Decoder::buildHuffmanTree(weights, 9, runs);
    const std::string longRun = codeOf(runs, 8);
    const auto bitsOf = [](const std::string& text) {
        VP6BitWriter w;
        for (char c : text)
            w.write(c == '1', 1);
        return w.finish();
    };
    // Block 0: DC category 6 with eleven 1 bits, ONE at indices 1..9, then ZERO and a run of 9 + 63.
    // Blocks 1..5: a DC end of block each.
    std::string text = "000010" "11111111111" "0";
    for (int i = 1; i < 10; ++i)
        text += "01" "0";
    text += "10" + longRun + "111111";
    for (int b = 1; b < 6; ++b)
        text += "11";
    const std::vector<uint8_t> bytes = bitsOf(text);
    auto decoder = evenHuffmanDecoder(bytes);
    decoder->decodeTokensHuffman();
    EXPECT_EQ(decoder->blocks[0].coefficients[0], 2114);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(decoder->blocks[0].coefficients[decoder->scanOrder[i]], 1) << i;
    EXPECT_EQ(decoder->blocks[0].selector, decoder->selectorByIndex[63]);
    EXPECT_EQ(decoder->blocks[1].selector, decoder->selectorByIndex[0]);
    EXPECT_EQ(decoder->eobRun[0], 0);

    // A DC ZERO with the count 11, 1, 111111: this block and 73 more luma blocks without a DC.
    // Block 0 ends its AC at once with a count of 1; blocks 1..3 skip their DC; the chroma blocks end.
    const std::vector<uint8_t> countBytes = bitsOf("10" "11" "1" "111111" "11" "00" "1100" "1100" "1100" "11" "11");
    auto counted = evenHuffmanDecoder(countBytes);
    counted->decodeTokensHuffman();
    EXPECT_EQ(counted->dcZeroRun[0], 73 - 3);
}

TEST(VP6TransformTest, FactorsShortcutsAndWrapping)
{
    auto decoder = decoderOf(16, 16);
    decoder->setQuantiser(0);
    EXPECT_EQ(decoder->lumaFactors[0], 188);
    EXPECT_EQ(decoder->lumaFactors[1], 376);
    decoder->setQuantiser(63);
    EXPECT_EQ(decoder->chromaFactors[0], 8);
    EXPECT_EQ(decoder->chromaFactors[63], 4);
    int16_t coefficients[64] = {}, residual[64];
    for (auto [dc, expected] : {std::pair {-1, 0}, std::pair {-3, -1}}) {
        coefficients[0] = int16_t(dc);
        coefficients[5] = 7;
        VP6Decoder::inverseTransform(coefficients, decoder->lumaFactors, 1, residual);
        for (int16_t value : residual)
            ASSERT_EQ(value, expected);
        for (int16_t value : coefficients)
            ASSERT_EQ(value, 0);
    }
    // x0 + x4 = 56569 gives the row result 40000 in columns 0, 3, 4 and 7, kept as -25536; the
    // column pass then gives (M(-25536, C4) + 8) >> 4 = -1129 down those columns.
    int16_t ones[64];
    std::fill(ones, ones + 64, int16_t(1));
    coefficients[0] = 28285;
    coefficients[14] = 28284;
    VP6Decoder::inverseTransform(coefficients, ones, 64, residual);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            ASSERT_EQ(residual[8 * r + c], c == 0 || c == 3 || c == 4 || c == 7 ? -1129 : 0) << r << "," << c;
}

// The transform step by step, every row and column in full: what the short paths for sparse
// blocks must equal.
void referenceTransform(const int16_t* coefficients, const int16_t* factors, int32_t used, int16_t* residual)
{
    const auto M = [](int32_t a, int32_t c) { return int32_t(uint32_t(a) * uint32_t(c)) >> 16; };
    const auto line = [&](const int32_t* x, int32_t* y) {
        const int32_t A = M(x[1], 64277) + M(x[7], 12785), B = M(x[1], 12785) - M(x[7], 64277);
        const int32_t C = M(x[3], 54491) + M(x[5], 36410), D = M(x[5], 54491) - M(x[3], 36410);
        const int32_t a1 = M(A - C, 46341), b1 = M(B - D, 46341), c1 = A + C, d1 = B + D;
        const int32_t E = M(x[0] + x[4], 46341), F = M(x[0] - x[4], 46341);
        const int32_t G = M(x[2], 60547) + M(x[6], 25080), H = M(x[2], 25080) - M(x[6], 60547);
        const int32_t P = E + G, Q = E - G, R = F + a1, S = F - a1, T = b1 + H, U = b1 - H;
        const int32_t out[8] = {P + c1, R + T, R - T, Q + d1, Q - d1, S + U, S - U, P - c1};
        std::copy(out, out + 8, y);
    };
    int32_t input[64] = {}, rows[64], x[8], y[8];
    for (int k = 0; k < used; ++k)
        input[kZigzag[k]] = int32_t(coefficients[k]) * factors[k];
    for (int r = 0; r < 8; ++r) {
        line(input + 8 * r, y);
        for (int c = 0; c < 8; ++c)
            rows[8 * r + c] = int16_t(y[c]);
    }
    for (int c = 0; c < 8; ++c) {
        for (int r = 0; r < 8; ++r)
            x[r] = rows[8 * r + c];
        line(x, y);
        for (int r = 0; r < 8; ++r)
            residual[8 * r + c] = int16_t((y[r] + 8) >> 4);
    }
}

TEST(VP6TransformTest, SparseBlocksTransformAsTheFullTransformDoes)
{
    std::mt19937 random(3);
    int16_t factors[64];
    std::fill(factors, factors + 64, int16_t(376));
    factors[0] = 188;
    // Zigzag indices that fill only the first row, only the upper-left quarter, or anything.
    const std::vector<int32_t> firstRow = {0, 1, 5, 6, 14, 15, 27, 28}, quarter = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 17, 18, 24};
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t kind = trial % 4, selector = kind == 3 ? 10 : 64;
        const int32_t largest = trial % 3 == 0 ? 32767 : trial % 3 == 1 ? 2000 : 40;
        int16_t coefficients[64] = {}, copy[64], residual[64], expected[64];
        const int32_t count = 1 + int32_t(random() % 6);
        for (int i = 0; i < count; ++i) {
            const int32_t at = kind == 0 ? firstRow[random() % firstRow.size()]
                             : kind == 1 ? quarter[random() % quarter.size()]
                             : kind == 2 ? int32_t(random() % 64)
                                         : int32_t(random() % 10);
            coefficients[at] = int16_t(int32_t(random() % (2 * largest + 1)) - largest);
        }
        std::copy(coefficients, coefficients + 64, copy);
        referenceTransform(copy, factors, selector <= 10 ? 10 : 64, expected);
        VP6Decoder::inverseTransform(coefficients, factors, selector, residual);
        ASSERT_TRUE(std::equal(residual, residual + 64, expected)) << "trial " << trial;
        ASSERT_TRUE(std::all_of(coefficients, coefficients + 64, [](int16_t v) { return v == 0; }));
    }
}

TEST(VP6MotionTest, EdgeFilterVectorsAndPredictors)
{
    for (auto [v, f] : {std::pair {10, 6}, std::pair {16, 0}, std::pair {-3, -3}, std::pair {-10, -6}, std::pair {8, 8}})
        EXPECT_EQ(VP6Decoder::edgeAdjustment(v, 8), f) << v;
    EXPECT_EQ(VP6Decoder::averageOfFour(1 + 2 - 3 + 1), 0);
    EXPECT_EQ(VP6Decoder::averageOfFour(-8), -2);
    EXPECT_EQ(VP6Decoder::averageOfFour(6), 2);
    EXPECT_EQ(VP6Decoder::averageOfFour(-6), -2);
    // (-3, 0) in quarter pixels: whole 0, origin -1 and eighth position 2, the sample at -3/4 pixel;
    // (6, 0): whole 1, position 4; a chroma -1 in eighths: whole 0, origin -1, position 7.
    struct Parts
    {
        int32_t component;
        bool luma;
        int32_t whole, origin, eighths;
    };
    for (const Parts& p : {Parts {-3, true, 0, -1, 2}, Parts {6, true, 1, 0, 4}, Parts {-1, false, 0, -1, 7},
                           Parts {-8, true, -2, 0, 0}, Parts {-9, true, -2, -1, 6}}) {
        int32_t whole, origin, eighths;
        VP6Decoder::vectorParts(p.component, p.luma, whole, origin, eighths);
        EXPECT_EQ(whole, p.whole) << p.component;
        EXPECT_EQ(origin, p.origin) << p.component;
        EXPECT_EQ(eighths, p.eighths) << p.component;
    }
    EXPECT_TRUE(VP6Decoder::vectorAccepted(0, 0, -376, -184, 64, 64, 48));
    EXPECT_FALSE(VP6Decoder::vectorAccepted(0, 0, -377, -184, 64, 64, 48));
    EXPECT_FALSE(VP6Decoder::vectorAccepted(0, 0, 0, -185, 64, 64, 48));
    EXPECT_EQ(VP6Decoder::dcPredictor(1, 5, 1, -8, 1, 99), -1);
    EXPECT_EQ(VP6Decoder::dcPredictor(1, 5, 2, -8, 1, 99), 5);
    EXPECT_EQ(VP6Decoder::dcPredictor(4, 5, 4, -8, 1, 99), 99);
    // A flat block has variance 0.
    uint8_t flat[64];
    std::memset(flat, 77, sizeof flat);
    EXPECT_EQ(VP6Decoder::blockVariance(flat, 8), 0);
}

} // namespace
} // namespace media::vp6
