#include "media/video/FlvVideoTags.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonBits.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "media/video/sorenson/SorensonVideoDecoder.h"
#include "video/SorensonTestSupport.h"
#include "video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace media::sorenson {
namespace {

using testing::BitmapVideo;

TEST(SorensonBitstreamTest, PictureHeaders)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, int32_t>> fields;
        int32_t version;
        int32_t result;
        int32_t width, height;
    };
    // Start code 17 bits, version 5, temporal reference 8, size code 3 and its fields.
    const std::vector<Case> cases = {
        {"version 2", {{1, 17}, {2, 5}, {0, 8}, {3, 3}, {0, 8}}, 2, 0, 176, 144},
        {"code 0 width 0", {{1, 17}, {1, 5}, {0, 8}, {0, 3}, {0, 8}, {20, 8}, {0, 8}}, 1, 12, 0, 0},
        {"code 1 300x200", {{1, 17}, {1, 5}, {0, 8}, {1, 3}, {300, 16}, {200, 16}, {0, 8}}, 1, 0, 300, 200},
        {"code 7", {{1, 17}, {0, 5}, {0, 8}, {7, 3}, {0, 8}}, 0, 12, 0, 0},
        {"code 5", {{1, 17}, {0, 5}, {0, 8}, {5, 3}, {0, 8}}, 0, 0, 320, 240},
    };
    for (const Case& c : cases) {
        uint8_t bytes[32] = {};
        BitStream writer;
        writer.openWrite(bytes, sizeof bytes);
        for (auto [value, bits] : c.fields)
            writer.writeBits(value, bits);
        BitStream reader;
        reader.openRead(bytes, sizeof bytes);
        EXPECT_EQ(readPictureStart(reader), c.version) << c.name;
        PictureHeader header;
        EXPECT_EQ(readPictureHeader(reader, header), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(header.width, c.width) << c.name;
            EXPECT_EQ(header.height, c.height) << c.name;
        }
    }
    const uint8_t shortFrame[2] = {0, 0};
    int32_t type = 0, width = 0, height = 0;
    EXPECT_EQ(SorensonDecoder::probe(shortFrame, 2, &type, &width, &height), 12);
    const std::vector<uint8_t> version2 = {0x00, 0x00, 0x81, 0x00, 0x03, 0x00};
    EXPECT_EQ(SorensonDecoder::probe(version2.data(), int32_t(version2.size()), &type, &width, &height), 12);

    // Extra information 1, 8 bits, 1, 8 bits, 0 is skipped whole; the macroblock data follows.
    uint8_t bytes[16] = {};
    BitStream writer;
    writer.openWrite(bytes, sizeof bytes);
    PictureHeader header;
    header.width = 300;
    header.height = 200;
    header.type = 1;
    writePictureHeader(writer, header, 9);
    EXPECT_EQ(writer.position, 22 + 8 + 3 + 32 + 2 + 1 + 5 + 1);
    writer.position -= 1;
    writer.writeBits(0b1'10101010'1'01010101'0, 19);
    writer.writeBits(0x5, 3);
    BitStream reader;
    reader.openRead(bytes, sizeof bytes);
    ASSERT_EQ(readPictureStart(reader), 1);
    PictureHeader read;
    ASSERT_EQ(readPictureHeader(reader, read), 0);
    EXPECT_EQ(read.quantiser, 9);
    EXPECT_EQ(read.type, 1);
    EXPECT_EQ(reader.readBits(3), 5u);
    // 200 x 100 has 8-bit fields under code 0; a writer on 3 bytes has no room at all.
    writer.openWrite(bytes, sizeof bytes);
    header.width = 200;
    header.height = 100;
    writePictureHeader(writer, header, 9);
    EXPECT_EQ(writer.position, 22 + 8 + 3 + 16 + 2 + 1 + 5 + 1);
    writer.openWrite(bytes, 3);
    writer.writeBits(1, 1);
    EXPECT_EQ(writer.takeStatus(), BitStream::kWriterFull);
}

TEST(SorensonBitstreamTest, CodesAndEscapes)
{
    const DecodeTables* tables = acquireDecodeTables();
    ASSERT_NE(tables, nullptr);
    // The 13-bit MVD code 0000 0000 0010 1 is -32.
    const uint8_t mvd[2] = {0x00, 0x28};
    BitStream reader;
    reader.openRead(mvd, 2);
    EXPECT_EQ(reader.readVlc(tables->mvd), -32);
    EXPECT_EQ(reader.position, 13);
    // Nine zero bits are no code; a code cut by the end of the data is truncation.
    const uint8_t zeros[2] = {0, 0};
    reader.openRead(zeros, 2);
    reader.readVlc(tables->interMcbpc);
    EXPECT_EQ(reader.takeStatus(), BitStream::kInvalidCode);
    EXPECT_EQ(reader.position, 0);
    const uint8_t cut[1] = {0x00};
    reader.openRead(cut, 1);
    reader.readVlc(tables->mvd);
    EXPECT_NE(reader.takeStatus(), 0);
    // Every code of every table reads back as its value.
    const EncodeTables* encode = acquireEncodeTables();
    ASSERT_NE(encode, nullptr);
    const std::pair<const VlcEncodeTable*, const VlcDecodeTable*> pairs[] = {
        {&encode->intraMcbpc, &tables->intraMcbpc}, {&encode->interMcbpc, &tables->interMcbpc},
        {&encode->cbpy, &tables->cbpy}, {&encode->mvd, &tables->mvd}, {&encode->tcoef, &tables->tcoef}};
    for (auto [e, d] : pairs) {
        for (int32_t v = e->firstValue; v < e->firstValue + e->count; ++v) {
            uint8_t bytes[8] = {};
            BitStream writer;
            writer.openWrite(bytes, sizeof bytes);
            writer.writeVlc(v, *e);
            reader.openRead(bytes, sizeof bytes);
            EXPECT_EQ(reader.readVlc(*d), v);
            EXPECT_EQ(reader.position, writer.position) << v;
        }
    }
    EXPECT_EQ(tcoefValue(0, 0, 12), 11);
    EXPECT_EQ(tcoefValue(0, 0, 13), -1);
    EXPECT_EQ(tcoefValue(1, 40, 1), 101);
    EXPECT_EQ(tcoefValue(1, 41, 1), -1);
    releaseEncodeTables();
    releaseDecodeTables();
}

TEST(SorensonTransformTest, TransformsAndTables)
{
    int16_t flat[64];
    std::fill(std::begin(flat), std::end(flat), int16_t(100));
    int32_t coefficients[64];
    forwardDct8x8(flat, 8, coefficients);
    EXPECT_EQ(coefficients[0], 800);
    for (int32_t i = 1; i < 64; ++i)
        EXPECT_EQ(coefficients[i], 0) << i;
    for (auto [dc, value] : {std::pair {800, 100}, {-4, 0}, {-5, -1}}) {
        int32_t c[64] = {dc};
        int16_t out[64], full[64];
        inverseDctDcOnly(c, out, 8);
        inverseDctToResidual(c, full, 8);
        EXPECT_EQ(out[0], value) << dc;
        EXPECT_EQ(out[63], value) << dc;
        EXPECT_EQ(std::memcmp(out, full, sizeof out), 0) << dc;
    }
    int32_t bright[64] = {4000};
    uint8_t pixels[64];
    inverseDctToPixels(bright, pixels, 8);
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[63], 255);
    // A round trip through both transforms stays within a level of a smooth ramp.
    int16_t ramp[64];
    for (int32_t i = 0; i < 64; ++i)
        ramp[i] = int16_t(3 * (i / 8) + 5 * (i % 8) - 40);
    forwardDct8x8(ramp, 8, coefficients);
    int16_t back[64];
    inverseDct8x8(coefficients, back);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_NEAR(back[i], ramp[i], 1) << i;

    ASSERT_TRUE(QuantTable::acquire());
    ASSERT_TRUE(DequantTable::acquire());
    struct Q
    {
        int32_t qp, c, level;
    };
    for (const Q& q : {Q {4, 1, 0}, Q {4, 10, 1}, Q {4, -10, -1}, Q {4, 2047, 255}, Q {1, 2047, 1023}, Q {1, -2048, -1024}})
        EXPECT_EQ(QuantTable::level(q.qp, q.c), q.level) << q.qp << " " << q.c;
    for (const Q& q : {Q {4, 1, 11}, Q {5, -2, -25}, Q {31, 1023, 2047}, Q {7, 0, 0}})
        EXPECT_EQ(DequantTable::coefficient(q.qp, q.c), q.level) << q.qp << " " << q.c;
    DequantTable::release();
    QuantTable::release();
    EXPECT_FALSE(DequantTable::present());
}

// Decodes every frame of a fixture with the handle and compares each plane with ffmpeg's decode.
TEST(SorensonDecoderTest, FramesMatchTheReferenceDecoder)
{
    DequantTable::acquire();
    for (const char* name : {"qcif_key_q2", "qcif_g30_q15", "qcif_mv4_q5", "qvga_g30_q31", "qvga_g1_q15", "vga_g30_rate",
                             "odd_g30_q15", "flat_dc"}) {
        const H263Fixture fixture = readH263Fixture(name);
        ASSERT_FALSE(fixture.tags.empty()) << name;
        VideoFrameHandle* handle = openSorensonDecoder(fixture.width, fixture.height);
        ASSERT_EQ(setSorensonOption(handle, {kPostFilterOption, kFilterNever}), 0);
        double worst = 1e9;
        std::string where;
        bool identical = true;
        for (size_t i = 0; i < fixture.tags.size(); ++i) {
            const FlvVideoTag& tag = fixture.tags[i];
            ASSERT_EQ(decodeSorensonFrame(handle, fixture.flv.data() + tag.offset + 1, tag.length - 1, nullptr), 0)
                << name << " frame " << i;
            const PlaneComparison c = comparePlanes(*handle, fixture, i);
            identical = identical && c.identical;
            if (c.psnr < worst) {
                worst = c.psnr;
                std::ostringstream text;
                text << "frame " << i << " plane " << c.plane << " macroblock " << c.worstMacroblock;
                where = text.str();
            }
        }
        EXPECT_GT(worst, 45.0) << name << ": worst at " << where;
        if (std::string(name) == "flat_dc") {
            EXPECT_TRUE(identical) << name << ": " << where;
        }
        closeSorensonDecoder(handle);
    }
    DequantTable::release();
}

// A picture of the decoder's size in which every macroblock is skipped.
std::vector<uint8_t> skippedPicture(int32_t width, int32_t height, int32_t type)
{
    std::vector<uint8_t> bytes(64 + size_t(width / 16 * (height / 16)) / 8);
    BitStream writer;
    writer.openWrite(bytes.data(), int32_t(bytes.size()));
    PictureHeader header;
    header.width = width;
    header.height = height;
    header.type = type;
    writePictureHeader(writer, header, 10);
    for (int32_t i = 0; i < (width / 16) * (height / 16); ++i)
        writer.writeBits(1, 1);
    bytes.resize(size_t(writer.byteLength()));
    return bytes;
}

// An intra picture of flat blocks: macroblock i has luma DC value 16 + i % 200 (or lumaDcs[i]),
// chroma 128.
std::vector<uint8_t> flatIntraPicture(int32_t width, int32_t height, bool deblock, const std::vector<int32_t>& lumaDcs = {})
{
    const EncodeTables* tables = acquireEncodeTables();
    std::vector<uint8_t> bytes(size_t(width) * height);
    BitStream writer;
    writer.openWrite(bytes.data(), int32_t(bytes.size()));
    PictureHeader header;
    header.width = width;
    header.height = height;
    header.deblocking = deblock;
    writePictureHeader(writer, header, 12);
    for (int32_t i = 0; i < (width / 16) * (height / 16); ++i) {
        writer.writeVlc(0, tables->intraMcbpc);
        writer.writeVlc(0, tables->cbpy);
        for (int32_t b = 0; b < 6; ++b)
            writer.writeBits(b < 4 ? uint32_t(lumaDcs.empty() ? 16 + i % 200 : lumaDcs[size_t(i)]) : 255u, 8);
    }
    bytes.resize(size_t(writer.byteLength()));
    releaseEncodeTables();
    return bytes;
}

std::vector<uint8_t> lumaOf(const FramePlanes& planes, int32_t stride, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y)
        out.insert(out.end(), planes.luma + y * stride, planes.luma + y * stride + width);
    return out;
}

TEST(SorensonDecoderTest, ReferencesAcrossPictures)
{
    DequantTable::acquire();
    SorensonDecoder* decoder = SorensonDecoder::create(64, 48);
    ASSERT_NE(decoder, nullptr);
    decoder->setPostFilterMode(kFilterNever);
    FramePlanes out;
    // A first inter picture predicts from the uniform 127 of a fresh decoder.
    const std::vector<uint8_t> skipped = skippedPicture(64, 48, 1);
    ASSERT_EQ(decoder->decodePicture(skipped.data(), int32_t(skipped.size()), out), 0);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), 64, 48), std::vector<uint8_t>(64 * 48, 127));
    EXPECT_EQ(out.cr[0], 127);

    const std::vector<uint8_t> intra = flatIntraPicture(64, 48, false);
    ASSERT_EQ(decoder->decodePicture(intra.data(), int32_t(intra.size()), out), 0);
    const std::vector<uint8_t> key = lumaOf(out, decoder->lumaStride(), 64, 48);
    EXPECT_EQ(key[0], 16);
    EXPECT_EQ(key[64 * 47 + 63], 16 + 11);
    // All macroblocks skipped: the picture is its reference.
    ASSERT_EQ(decoder->decodePicture(skipped.data(), int32_t(skipped.size()), out), 0);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), 64, 48), key);
    // Truncated data fails with 4 and leaves the reference: a following skipped picture still
    // shows the key picture.
    const int32_t index = decoder->currentIndex();
    EXPECT_EQ(decoder->decodePicture(intra.data(), int32_t(intra.size()) - 8, out), 4);
    EXPECT_EQ(decoder->currentIndex(), index);
    ASSERT_EQ(decoder->decodePicture(skipped.data(), int32_t(skipped.size()), out), 0);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), 64, 48), key);
    // Another size is refused with 30 and changes nothing.
    const std::vector<uint8_t> larger = skippedPicture(320, 240, 1);
    EXPECT_EQ(decoder->decodePicture(larger.data(), int32_t(larger.size()), out), 30);
    EXPECT_EQ(decoder->currentIndex(), 1 - index);
    delete decoder;
    DequantTable::release();
}

// A coefficient run that leaves the block drops the block's coefficients: an inter block shows its
// prediction, an intra block its DC, and the macroblocks after it decode as usual.
TEST(SorensonDecoderTest, RunsPastTheBlockClearIt)
{
    DequantTable::acquire();
    const EncodeTables* tables = acquireEncodeTables();
    auto overflowingEvents = [&](BitStream& writer, int32_t firstRun) {
        // ESCAPE, 7-bit form, not last, the run to position 63, level 5; then run 1 past the end.
        writer.writeVlc(kTcoefEscape, tables->tcoef);
        writer.writeBits(0, 1);
        writer.writeBits(0, 1);
        writer.writeBits(uint32_t(firstRun), 6);
        writer.writeBits(5, 7);
        writer.writeVlc(tcoefValue(1, 1, 1), tables->tcoef);
        writer.writeBits(0, 1);
    };
    SorensonDecoder* decoder = SorensonDecoder::create(32, 16);
    decoder->setPostFilterMode(kFilterNever);
    std::vector<uint8_t> bytes(256);
    BitStream writer;
    writer.openWrite(bytes.data(), int32_t(bytes.size()));
    PictureHeader header;
    header.width = 32;
    header.height = 16;
    writePictureHeader(writer, header, 8);
    for (int32_t mb = 0; mb < 2; ++mb) {
        // Macroblock 0 codes luma block 0 with the faulty run; macroblock 1 is flat DC 200.
        writer.writeVlc(0, tables->intraMcbpc);
        writer.writeVlc(mb == 0 ? 8 : 0, tables->cbpy);
        for (int32_t b = 0; b < 6; ++b) {
            writer.writeBits(mb == 0 ? 50u : 200u, 8);
            if (mb == 0 && b == 0)
                overflowingEvents(writer, 62);
        }
    }
    bytes.resize(size_t(writer.byteLength()));
    FramePlanes out;
    ASSERT_EQ(decoder->decodePicture(bytes.data(), int32_t(bytes.size()), out), 0);
    const int32_t stride = decoder->lumaStride();
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(out.luma[y * stride + x], 50) << x << "," << y;
    EXPECT_EQ(out.luma[20], 200);
    EXPECT_EQ(out.luma[15 * stride + 31], 200);

    // An inter picture: macroblock 0 codes luma block 0 with the faulty run over the zero vector.
    bytes.assign(256, 0);
    writer.openWrite(bytes.data(), int32_t(bytes.size()));
    header.type = 1;
    writePictureHeader(writer, header, 8);
    writer.writeBits(0, 1);
    writer.writeVlc(0, tables->interMcbpc);
    writer.writeVlc(8 ^ 15, tables->cbpy);
    writer.writeVlc(0, tables->mvd);
    writer.writeVlc(0, tables->mvd);
    overflowingEvents(writer, 63);
    writer.writeBits(1, 1);
    bytes.resize(size_t(writer.byteLength()));
    ASSERT_EQ(decoder->decodePicture(bytes.data(), int32_t(bytes.size()), out), 0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(out.luma[y * stride + x], 50) << x << "," << y;
    EXPECT_EQ(out.luma[20], 200);
    delete decoder;
    releaseEncodeTables();
    DequantTable::release();
}

TEST(SorensonDecoderTest, PostFilterModes)
{
    DequantTable::acquire();
    SorensonDecoder* decoder = SorensonDecoder::create(64, 48);
    const std::vector<uint8_t> intra = flatIntraPicture(64, 48, true);
    FramePlanes out;
    // Mode 0 follows the header's flag: the filtered copy is in the other buffer.
    ASSERT_EQ(decoder->decodePicture(intra.data(), int32_t(intra.size()), out), 0);
    const FramePlanes& reference = decoder->buffer(1 - decoder->currentIndex());
    EXPECT_EQ(out.luma, decoder->buffer(decoder->currentIndex()).luma);
    const std::vector<uint8_t> unfiltered = lumaOf(reference, decoder->lumaStride(), 64, 48);
    const std::vector<uint8_t> filtered = lumaOf(out, decoder->lumaStride(), 64, 48);
    EXPECT_NE(unfiltered, filtered);
    // Flat areas are left alone: rows inside a macroblock away from its edges keep the DC.
    EXPECT_EQ(filtered[64 * 3 + 4], unfiltered[64 * 3 + 4]);
    // A disposable picture in mode 2 is filtered in place; the reference stays unfiltered.
    decoder->setPostFilterMode(kFilterAlways);
    const std::vector<uint8_t> disposable = skippedPicture(64, 48, 2);
    ASSERT_EQ(decoder->decodePicture(disposable.data(), int32_t(disposable.size()), out), 0);
    EXPECT_EQ(out.luma, decoder->buffer(decoder->currentIndex()).luma);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), 64, 48), filtered);
    EXPECT_EQ(lumaOf(decoder->buffer(1 - decoder->currentIndex()), decoder->lumaStride(), 64, 48), unfiltered);
    // Mode 1 never filters, whatever the header says.
    decoder->setPostFilterMode(kFilterNever);
    ASSERT_EQ(decoder->decodePicture(intra.data(), int32_t(intra.size()), out), 0);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), 64, 48), unfiltered);
    delete decoder;

    // Two flat macroblocks side by side at quantiser 12 (strength 6): the four samples across their
    // edge on every row, for a step inside the strength, one past it (d1 ramps down, d2 moves A
    // and D) and the same step downwards.
    const struct
    {
        int32_t left, right;
        uint8_t expected[4];
    } steps[] = {{10, 14, {10, 11, 13, 14}}, {10, 30, {12, 15, 25, 28}}, {30, 10, {28, 25, 15, 12}}};
    for (const auto& step : steps) {
        SorensonDecoder* pair = SorensonDecoder::create(32, 16);
        const std::vector<uint8_t> picture = flatIntraPicture(32, 16, true, {step.left, step.right});
        ASSERT_EQ(pair->decodePicture(picture.data(), int32_t(picture.size()), out), 0);
        for (int32_t y = 0; y < 16; ++y)
            EXPECT_EQ(std::vector<uint8_t>(out.luma + y * pair->lumaStride() + 14, out.luma + y * pair->lumaStride() + 18),
                      std::vector<uint8_t>(step.expected, step.expected + 4))
                << step.left << " | " << step.right << " row " << y;
        delete pair;
    }
    DequantTable::release();
    EXPECT_EQ(deblockingStrength(31), 12);
    EXPECT_EQ(deblockingStrength(10), 5);
}

// The post-filter's rule one position at a time, edge after edge as it reads: horizontal edges
// first, each with the strength of the macroblock holding its lower samples, then vertical edges
// with that of the macroblock holding their right samples.
void filterPosition(uint8_t* p, int32_t step, int32_t strength)
{
    const int32_t a = p[-2 * step], b = p[-step], c = p[0], d = p[step];
    const int32_t diff = (a - 4 * b + 4 * c - d) / 8;
    const int32_t d1 = (diff < 0 ? -1 : 1) * std::max(0, std::abs(diff) - std::max(0, 2 * (std::abs(diff) - strength)));
    const int32_t d2 = (a < d ? -1 : 1) * std::min(std::abs(a - d) / 4, std::abs(d1) / 2);
    p[-step] = uint8_t(std::clamp(b + d1, 0, 255));
    p[0] = uint8_t(std::clamp(c - d1, 0, 255));
    p[-2 * step] = uint8_t(a - d2);
    p[step] = uint8_t(d + d2);
}

void filterByTheRule(std::vector<uint8_t> (&planes)[3], int32_t width, int32_t height, const SorensonDecoder& decoder)
{
    const int32_t columns = width / 16, rows = height / 16;
    auto strength = [&](int32_t row, int32_t column) { return deblockingStrength(decoder.quantiserAt(row * columns + column)); };
    for (int32_t vertical = 0; vertical < 2; ++vertical) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
                for (int32_t p = 0; p < 3; ++p) {
                    const int32_t side = p ? 8 : 16, stride = p ? width / 2 : width;
                    for (int32_t edge = p ? side : side / 2; edge <= side; edge += side / 2) {
                        const int32_t nextRow = vertical ? r : r + edge / side, nextColumn = vertical ? c + edge / side : c;
                        if (nextRow == rows || nextColumn == columns)
                            continue;
                        for (int32_t k = 0; k < side; ++k) {
                            const int32_t x = side * c + (vertical ? edge : k), y = side * r + (vertical ? k : edge);
                            filterPosition(planes[p].data() + y * stride + x, vertical ? 1 : stride, strength(nextRow, nextColumn));
                        }
                    }
                }
            }
        }
    }
}

// The filtered output of streams of every size, quantiser range and vector kind equals the rule
// applied to the unfiltered reference the decoder keeps beside it.
TEST(SorensonDecoderTest, FilteredPicturesFollowTheRuleByteForByte)
{
    DequantTable::acquire();
    for (const char* name : {"vga_g30_rate", "qcif_mv4_q5", "odd_g30_q15", "qvga_g30_q31"}) {
        const H263Fixture fixture = readH263Fixture(name);
        ASSERT_FALSE(fixture.tags.empty()) << name;
        SorensonDecoder* decoder = SorensonDecoder::create(fixture.width, fixture.height);
        decoder->setPostFilterMode(kFilterAlways);
        const int32_t width = (fixture.width + 15) & ~15, height = (fixture.height + 15) & ~15;
        for (size_t i = 0; i < fixture.tags.size(); ++i) {
            const FlvVideoTag& tag = fixture.tags[i];
            FramePlanes out;
            ASSERT_EQ(decoder->decodePicture(fixture.flv.data() + tag.offset + 1, tag.length - 1, out), 0) << name << " " << i;
            const FramePlanes& unfiltered = decoder->buffer(1 - decoder->currentIndex());
            const uint8_t* sources[3] = {unfiltered.luma, unfiltered.cb, unfiltered.cr};
            const uint8_t* outputs[3] = {out.luma, out.cb, out.cr};
            std::vector<uint8_t> expected[3], actual[3];
            for (int32_t p = 0; p < 3; ++p) {
                const int32_t w = p ? width / 2 : width, h = p ? height / 2 : height;
                const int32_t stride = p ? decoder->chromaStride() : decoder->lumaStride();
                for (int32_t y = 0; y < h; ++y) {
                    expected[p].insert(expected[p].end(), sources[p] + y * stride, sources[p] + y * stride + w);
                    actual[p].insert(actual[p].end(), outputs[p] + y * stride, outputs[p] + y * stride + w);
                }
            }
            filterByTheRule(expected, width, height, *decoder);
            for (int32_t p = 0; p < 3; ++p)
                ASSERT_EQ(actual[p], expected[p]) << name << " frame " << i << " plane " << p;
        }
        delete decoder;
    }
    DequantTable::release();
}

// Written pictures that exercise the reader: 7-bit escape levels at their limits, a vector that
// wraps, and stuffing in front of macroblocks.
TEST(SorensonDecoderTest, WrittenPicturesDecodeAsCoded)
{
    DequantTable::acquire();
    const EncodeTables* tables = acquireEncodeTables();
    std::vector<uint8_t> bytes(4096);
    BitStream writer;
    auto start = [&](int32_t width, int32_t height, int32_t type, int32_t qp) {
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
        writer.openWrite(bytes.data(), int32_t(bytes.size()));
        PictureHeader header;
        header.width = width;
        header.height = height;
        header.type = type;
        writePictureHeader(writer, header, qp);
    };
    auto escape = [&](int32_t last, uint32_t levelBits) {
        writer.writeVlc(kTcoefEscape, tables->tcoef);
        writer.writeBits(0, 1);
        writer.writeBits(uint32_t(last), 1);
        writer.writeBits(0, 6);
        writer.writeBits(levelBits, 7);
    };
    FramePlanes out;

    // Levels 1000000 and 0111111 of the 7-bit escape are -64 and 63.
    SorensonDecoder* decoder = SorensonDecoder::create(16, 16);
    decoder->setPostFilterMode(kFilterNever);
    start(16, 16, 0, 3);
    writer.writeVlc(0, tables->intraMcbpc);
    writer.writeVlc(8, tables->cbpy);
    writer.writeBits(100, 8);
    escape(0, 0b1000000);
    escape(1, 0b0111111);
    for (int32_t b = 1; b < 6; ++b)
        writer.writeBits(100, 8);
    ASSERT_EQ(decoder->decodePicture(bytes.data(), writer.byteLength(), out), 0);
    int32_t coefficients[64] = {800};
    coefficients[kZigzag[1]] = DequantTable::coefficient(3, -64);
    coefficients[kZigzag[2]] = DequantTable::coefficient(3, 63);
    uint8_t expected[64];
    inverseDctToPixels(coefficients, expected, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(out.luma[y * decoder->lumaStride() + x], expected[y * 8 + x]) << x << "," << y;
    delete decoder;

    // Over a real picture: macroblock 0 moves by +5 half pixels; macroblock 1's MVD +31 on that
    // predictor wraps to -28, fourteen pixels to the left.
    const H263Fixture fixture = readH263Fixture("qcif_key_q2");
    decoder = SorensonDecoder::create(fixture.width, fixture.height);
    decoder->setPostFilterMode(kFilterNever);
    const FlvVideoTag& key = fixture.tags[0];
    ASSERT_EQ(decoder->decodePicture(fixture.flv.data() + key.offset + 1, key.length - 1, out), 0);
    const int32_t stride = decoder->lumaStride();
    const std::vector<uint8_t> reference = lumaOf(out, stride, fixture.width, fixture.height);
    auto moved = [&](bool stuffed) {
        start(fixture.width, fixture.height, 1, 10);
        for (int32_t mvd : {5, 31}) {
            if (stuffed) {
                writer.writeBits(0, 1);
                writer.writeVlc(kInterStuffing, tables->interMcbpc);
            }
            writer.writeBits(0, 1);
            writer.writeVlc(0, tables->interMcbpc);
            writer.writeVlc(15, tables->cbpy);
            writer.writeVlc(mvd, tables->mvd);
            writer.writeVlc(0, tables->mvd);
        }
        for (int32_t i = 2; i < (fixture.width / 16) * (fixture.height / 16); ++i)
            writer.writeBits(1, 1);
        return writer.byteLength();
    };
    ASSERT_EQ(decoder->decodePicture(bytes.data(), moved(false), out), 0);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint8_t* r = reference.data() + y * fixture.width;
            ASSERT_EQ(out.luma[y * stride + x], (r[x + 2] + r[x + 3] + 1) >> 1) << x << "," << y;
            ASSERT_EQ(out.luma[y * stride + 16 + x], r[x + 2]) << x << "," << y;
        }
    }
    const std::vector<uint8_t> wrapped = lumaOf(out, stride, fixture.width, fixture.height);
    delete decoder;

    // Stuffing before a macroblock changes nothing: intra stuffing before macroblock 1, inter
    // stuffing (COD 0, MCBPC 20) before both coded macroblocks of the moved picture.
    decoder = SorensonDecoder::create(32, 16);
    decoder->setPostFilterMode(kFilterNever);
    std::vector<std::vector<uint8_t>> shown;
    for (bool stuffed : {false, true}) {
        start(32, 16, 0, 8);
        for (int32_t mb = 0; mb < 2; ++mb) {
            if (stuffed && mb == 1)
                writer.writeVlc(kIntraStuffing, tables->intraMcbpc);
            writer.writeVlc(0, tables->intraMcbpc);
            writer.writeVlc(0, tables->cbpy);
            for (int32_t b = 0; b < 6; ++b)
                writer.writeBits(uint32_t(40 + 30 * mb + b), 8);
        }
        ASSERT_EQ(decoder->decodePicture(bytes.data(), writer.byteLength(), out), 0);
        shown.push_back(lumaOf(out, decoder->lumaStride(), 32, 16));
        EXPECT_EQ(out.cr[decoder->chromaStride() + 12], 75);
    }
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[1][31], 71);
    delete decoder;
    decoder = SorensonDecoder::create(fixture.width, fixture.height);
    decoder->setPostFilterMode(kFilterNever);
    ASSERT_EQ(decoder->decodePicture(fixture.flv.data() + key.offset + 1, key.length - 1, out), 0);
    ASSERT_EQ(decoder->decodePicture(bytes.data(), moved(true), out), 0);
    EXPECT_EQ(lumaOf(out, decoder->lumaStride(), fixture.width, fixture.height), wrapped);
    delete decoder;
    releaseEncodeTables();
    DequantTable::release();
}

TEST(SorensonDecoderTest, VectorRules)
{
    EXPECT_EQ(medianOf3(-3, 7, 2), 2);
    EXPECT_EQ(chromaVector(-3), -1);
    EXPECT_EQ(chromaVector(4), 2);
    EXPECT_EQ(chromaVector(5), 3);
    EXPECT_EQ(chromaVectorOfSum(12), 1);
    EXPECT_EQ(chromaVectorOfSum(16), 2);
    EXPECT_EQ(chromaVectorOfSum(-30), -4);
}

TEST(SorensonDecoderTest, HandleAndOptions)
{
    DequantTable::acquire();
    VideoFrameHandle* handle = openSorensonDecoder(64, 48);
    EXPECT_EQ(setSorensonOption(handle, {7, 1}), 16);
    EXPECT_EQ(setSorensonOption(handle, {kPostFilterOption, 2}), 0);
    EXPECT_EQ(static_cast<SorensonDecoder*>(handle->codecContext)->postFilterMode(), 2);
    // Decoding errors keep the previous planes.
    const std::vector<uint8_t> intra = flatIntraPicture(64, 48, false);
    ASSERT_EQ(decodeSorensonFrame(handle, intra.data(), int32_t(intra.size()), nullptr), 0);
    uint8_t* luma = handle->planes->luma;
    EXPECT_EQ(decodeSorensonFrame(handle, intra.data(), 12, nullptr), 4);
    EXPECT_EQ(handle->planes->luma, luma);
    closeSorensonDecoder(handle);
    // A handle whose decoder could not be made answers 49.
    VideoFrameHandle* empty = openSorensonDecoder(0, 48);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(decodeSorensonFrame(empty, intra.data(), int32_t(intra.size()), nullptr), 49);
    EXPECT_EQ(setSorensonOption(empty, {kPostFilterOption, 2}), 49);
    closeSorensonDecoder(empty);
    DequantTable::release();
    // Without the dequantiser nothing decodes.
    VideoFrameHandle* bare = openSorensonDecoder(64, 48);
    EXPECT_EQ(decodeSorensonFrame(bare, intra.data(), int32_t(intra.size()), nullptr), 12);
    closeSorensonDecoder(bare);
    // The last decoder's close frees the shared tables.
    EXPECT_EQ(releaseSorensonDecodeTables(), 0);

    EXPECT_EQ(deblockingModeOfField(1), 1);
    EXPECT_EQ(deblockingModeOfField(0), 0);
    EXPECT_EQ(deblockingModeOfField(3), 2);
}

class FieldVideo final : public VideoOutput
{
public:
    explicit FieldVideo(int32_t field) : field_(field) {}
    ~FieldVideo() override
    {
        if (decoder_)
            decoder_->release();
    }
    codecs::BitmapSink* videoBitmap() override { return &bitmap; }
    VideoDecoder* boundDecoder() const override { return decoder_; }
    void bindDecoder(VideoDecoder* decoder) override
    {
        if (decoder)
            decoder->addRef();
        if (decoder_)
            decoder_->release();
        decoder_ = decoder;
    }
    void markBitmapChanged() override {}
    uint8_t codecId() const override { return 2; }
    int32_t deblockingField() const override { return field_; }

    codecs::MemoryBitmap bitmap;

private:
    int32_t field_;
    VideoDecoder* decoder_ = nullptr;
};

TEST(SorensonVideoDecoderTest, MessagesAndSizeChanges)
{
    const H263Fixture fixture = readH263Fixture("qcif_g30_q15");
    ASSERT_GT(fixture.tags.size(), 2u);
    FieldVideo video(1);
    auto* decoder = static_cast<SorensonVideoDecoder*>(createVideoDecoder(&video, nullptr));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->codecIdAt(0), 2);
    EXPECT_EQ(decoder->codecIdAt(1), -1);
    std::string info;
    EXPECT_TRUE(decoder->codecInfo(info));
    EXPECT_EQ(info, "Software,Sorenson,Sorenson,,");
    // The first message is 176 x 144 on an instance made for 320 x 240: made again once, and the
    // same message decodes.
    const uint8_t* first = fixture.flv.data() + fixture.tags[0].offset;
    EXPECT_EQ(first[0], 0x12);
    EXPECT_TRUE(decoder->isKeyFrame(&video, first + 1, fixture.tags[0].length - 1));
    EXPECT_EQ(decoder->decodeMessage(&video, first, fixture.tags[0].length, 0), 1);
    EXPECT_EQ(decoder->instancesCreated(), 2);
    EXPECT_EQ(static_cast<SorensonDecoder*>(decoder->yuvSource()->codecContext)->postFilterMode(), 1);
    EXPECT_EQ(decoder->framesDecoded(), 1);
    const uint8_t* second = fixture.flv.data() + fixture.tags[1].offset;
    EXPECT_FALSE(decoder->isKeyFrame(&video, second + 1, fixture.tags[1].length - 1));
    EXPECT_EQ(decoder->decodeMessage(&video, second, fixture.tags[1].length, 0), 1);
    EXPECT_EQ(decoder->instancesCreated(), 2);
    // The bitmap holds the conversion of the decoder's picture.
    ASSERT_EQ(video.bitmap.width(), 176);
    const VideoFrameHandle* source = decoder->yuvSource();
    for (auto [x, y] : {std::pair {0, 0}, {100, 70}, {175, 143}}) {
        uint32_t expected = 0;
        VideoFrameHandle::readPixel32(source, x, y, &expected);
        EXPECT_EQ(video.bitmap.pixel(x, y), expected) << x << "," << y;
    }
    // A frame-type nibble of 0 is refused.
    std::vector<uint8_t> bare(first, first + fixture.tags[0].length);
    bare[0] = 0x02;
    EXPECT_EQ(decoder->decodeMessage(&video, bare.data(), int32_t(bare.size()), 0), 0);
    // Deblocking field 3 filters always.
    FieldVideo always(3);
    VideoDecoder* other = createVideoDecoder(&always, nullptr);
    EXPECT_EQ(other->decodeMessage(&always, first, fixture.tags[0].length, 0), 1);
    EXPECT_EQ(static_cast<SorensonDecoder*>(other->yuvSource()->codecContext)->postFilterMode(), 2);
    // The heap's abort state gives up one decoder's instance; the other keeps decoding.
    decoder->heapStatusChanged(gc::HeapStatus::normal, gc::HeapStatus::abort);
    EXPECT_EQ(decoder->yuvSource(), nullptr);
    EXPECT_EQ(decoder->decodeMessage(&video, second, fixture.tags[1].length, 0), 0);
    EXPECT_EQ(other->decodeMessage(&always, second, fixture.tags[1].length, 0), 1);
}

} // namespace
} // namespace media::sorenson
