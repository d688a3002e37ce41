#include "media/video/VideoDecoder.h"
#include "media/video/YuvFrames.h"
#include "video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace media {
namespace {

struct TableDeleter {
    void operator()(YuvToRgbTable* table) const { YuvToRgbTable::destroy(table); }
};
using Table = std::unique_ptr<YuvToRgbTable, TableDeleter>;

// A planar picture of one colour, optionally with alpha.
struct Picture {
    Picture(int32_t w, int32_t h, uint8_t y, uint8_t cb, uint8_t cr, int a = -1)
        : luma(size_t(w * h), y), cbPlane(size_t((w + 1) / 2 * ((h + 1) / 2)), cb), crPlane(cbPlane.size(), cr),
          alphaPlane(a < 0 ? 0 : size_t(w * h), uint8_t(a))
    {
        table.reset(YuvToRgbTable::create(0, false));
        planes = {luma.data(), cbPlane.data(), crPlane.data(), a < 0 ? nullptr : alphaPlane.data()};
        handle.table = table.get();
        handle.width = w;
        handle.height = h;
        handle.planes = &planes;
        handle.lumaStride = w;
        handle.chromaStride = (w + 1) / 2;
        handle.alphaStride = w;
    }
    std::vector<uint8_t> luma, cbPlane, crPlane, alphaPlane;
    Table table;
    VideoFramePlanes planes;
    VideoFrameHandle handle;
};

TEST(YuvFramesTest, TableMatchesTheColourEquationsInDoublePrecision)
{
    const std::string command = std::string(PYTHON3) + " " + YUV_REFERENCE;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    Table tables[2][2] = {{Table(YuvToRgbTable::create(0, false)), Table(YuvToRgbTable::create(0, true))},
                          {Table(YuvToRgbTable::create(1, false)), Table(YuvToRgbTable::create(1, true))}};
    int matrix, full, y, cb, cr, cases = 0, wrong = 0;
    unsigned expected;
    while (std::fscanf(pipe, "%d %d %d %d %d %X", &matrix, &full, &y, &cb, &cr, &expected) == 6) {
        ++cases;
        const uint32_t got = tables[matrix][full]->argb(uint8_t(y), uint8_t(cb), uint8_t(cr));
        if (got != expected && ++wrong <= 5)
            ADD_FAILURE() << matrix << " " << full << " (" << y << "," << cb << "," << cr << ") " << std::hex << got
                          << " want " << expected;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_GT(cases, 10000);
    EXPECT_EQ(wrong, 0);
}

TEST(YuvFramesTest, NamedColoursAndRanges)
{
    Table video(YuvToRgbTable::create(0, false));
    Table full(YuvToRgbTable::create(0, true));
    EXPECT_EQ(video->argb(16, 128, 128), 0xFF000000u);
    EXPECT_EQ(video->argb(235, 128, 128), 0xFFFFFFFFu);
    EXPECT_EQ(video->argb(0, 128, 128), 0xFF000000u);
    EXPECT_EQ(video->argb(255, 128, 128), 0xFFFFFFFFu);
    EXPECT_EQ(full->argb(0, 128, 128), full->argb(16, 128, 128));
    EXPECT_EQ(full->argb(255, 128, 128), full->argb(235, 128, 128));
    EXPECT_EQ(video->argb(81, 90, 240), 0xFFFF0000u);
    EXPECT_EQ(video->params[0], 16u);
    EXPECT_EQ(video->params[1], 149u);  // 1.1644 x 128
    EXPECT_EQ(full->params[0], 0u);

    // Reconfiguring to the same space keeps the table; another space rebuilds it.
    const uint32_t red = video->cr[240];
    video->configure(0, false);
    EXPECT_EQ(video->cr[240], red);
    video->configure(1, false);
    EXPECT_NE(video->cr[240], red);
    EXPECT_EQ(video->matrixId, 1);

    EXPECT_EQ(argbTo16(0xFF00FF00u, 5), 0x07C0);
    EXPECT_EQ(argbTo16(0xFF00FF00u, 4), 0x03E0);
}

TEST(YuvFramesTest, PicturesRowsAndPixels)
{
    // Alpha 128 over white: every channel is limited to the alpha.
    Picture white(3, 3, 235, 128, 128, 128);
    std::vector<uint32_t> out(9, 0x12345678);
    PixelBufferDesc target {PixelBufferDesc::kArgb32, 3, 3, false, 12, reinterpret_cast<uint8_t*>(out.data())};
    EXPECT_EQ(VideoFrameHandle::toBitmap(&white.handle, &target), 0);
    for (uint32_t pixel : out)
        EXPECT_EQ(pixel, 0x80808080u);
    white.alphaPlane[4] = 0;
    VideoFrameHandle::toBitmap(&white.handle, &target);
    EXPECT_EQ(out[4], 0u);

    // A bottom-up target gets the first picture row in its last memory row.
    Picture rows(2, 2, 16, 128, 128);
    rows.luma[0] = rows.luma[1] = 235;
    std::vector<uint32_t> flipped(4);
    PixelBufferDesc up {PixelBufferDesc::kArgb32, 2, 2, true, 8, reinterpret_cast<uint8_t*>(flipped.data())};
    VideoFrameHandle::toBitmap(&rows.handle, &up);
    EXPECT_EQ(flipped[2], 0xFFFFFFFFu);
    EXPECT_EQ(flipped[0], 0xFF000000u);
    PixelBufferDesc rgb24 = up;
    rgb24.format = PixelBufferDesc::kRgb24;
    EXPECT_EQ(VideoFrameHandle::toBitmap(&rows.handle, &rgb24), 50);

    // Fields convert only rows of their parity.
    Picture stripes(2, 4, 16, 128, 128);
    for (int i = 0; i < 2; ++i)
        stripes.luma[2 * 2 + i] = 235;  // row 2
    std::vector<uint32_t> field(8, 7);
    PixelBufferDesc fieldTarget {PixelBufferDesc::kArgb32, 2, 4, false, 8, reinterpret_cast<uint8_t*>(field.data())};
    VideoFrameHandle::toBitmapField(&stripes.handle, &fieldTarget, 1);
    EXPECT_EQ(field[0], 0xFF000000u);
    EXPECT_EQ(field[2], 7u);
    EXPECT_EQ(field[4], 0xFFFFFFFFu);
    EXPECT_EQ(field[6], 7u);

    // Rows start at the integer part of 16.16 and do not interpolate; outside the picture they are black.
    Picture ramp(16, 2, 16, 128, 128);
    for (int x = 0; x < 16; ++x)
        ramp.luma[size_t(x)] = uint8_t(16 + x * 10);
    uint32_t row[4];
    VideoFrameHandle::readRow32(&ramp.handle, 10 << 16 | 0x8000, 0, 4, row);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row[i], ramp.table->argb(uint8_t(16 + (10 + i) * 10), 128, 128)) << i;
    VideoFrameHandle::readRow32(&ramp.handle, 13 << 16, 0, 4, row);
    for (uint32_t pixel : row)
        EXPECT_EQ(pixel, 0xFF000000u);
    uint32_t pixel = 0;
    VideoFrameHandle::readPixel32(&ramp.handle, 3, 2, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);
    VideoFrameHandle::readPixel32(nullptr, 0, 0, &pixel);
    EXPECT_EQ(pixel, 0xFF000000u);
    uint16_t half[2] = {1, 1};
    VideoFrameHandle::readRow16(&ramp.handle, 15 << 16, 0, 2, half, 5);
    EXPECT_EQ(half[0], 0);
    EXPECT_EQ(half[1], 0);
}

// Every colour space's terms have the computed form, and pictures of any width (whole steps of 32
// pixels and the rest), height, alpha and row order convert to the table's own pixels, whatever the
// bytes (outside the video range too).
TEST(YuvFramesTest, WideConversionGivesTheTablesPixels)
{
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (int32_t matrix = 0; matrix < 4; ++matrix) {
        for (bool full : {false, true}) {
            Table table(YuvToRgbTable::create(matrix, full));
            EXPECT_TRUE(table->termsExact) << matrix << " " << full;
            for (int32_t width : {32, 33, 63, 64, 97, 130}) {
                for (int32_t height : {1, 2, 5}) {
                    for (bool withAlpha : {false, true}) {
                        SCOPED_TRACE(::testing::Message() << matrix << " " << full << " " << width << "x" << height << " " << withAlpha);
                        Picture picture(width, height, 0, 0, 0, withAlpha ? 0 : -1);
                        for (auto* plane : {&picture.luma, &picture.cbPlane, &picture.crPlane, &picture.alphaPlane})
                            for (uint8_t& byte : *plane)
                                byte = next();
                        picture.handle.table = table.get();
                        std::vector<uint32_t> out(size_t(width * height));
                        const bool bottomUp = height == 5;
                        PixelBufferDesc target {PixelBufferDesc::kArgb32, width, height, bottomUp, width * 4,
                                                reinterpret_cast<uint8_t*>(out.data())};
                        VideoFrameHandle::toBitmap(&picture.handle, &target);
                        int wrong = 0;
                        for (int32_t y = 0; y < height; ++y) {
                            for (int32_t x = 0; x < width; ++x) {
                                const size_t chroma = size_t(y / 2 * picture.handle.chromaStride + x / 2);
                                uint32_t want = table->argb(picture.luma[size_t(y * width + x)], picture.cbPlane[chroma], picture.crPlane[chroma]);
                                if (withAlpha) {
                                    const uint32_t a = picture.alphaPlane[size_t(y * width + x)];
                                    want = a == 0 ? 0
                                                  : a << 24 | std::min((want >> 16) & 0xFF, a) << 16 | std::min((want >> 8) & 0xFF, a) << 8 |
                                                        std::min(want & 0xFF, a);
                                }
                                const uint32_t got = out[size_t((bottomUp ? height - 1 - y : y) * width + x)];
                                if (got != want && ++wrong <= 3)
                                    ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << got << " want " << want;
                            }
                        }
                        EXPECT_EQ(wrong, 0);
                    }
                }
            }
        }
    }
}

TEST(YuvFramesTest, ColourMatrixOfTheDecoder)
{
    testing::TestPlayerHost host;
    testing::BitmapVideo video(3);
    VideoDecoder* decoder = createVideoDecoder(&video, &host);
    ASSERT_NE(decoder, nullptr);
    decoder->setColourSpace(1, false);
    // BT.709's primaries undo the XYZ step, leaving the YUV matrix itself.
    EXPECT_NEAR(decoder->colourMatrix()[0], 1.1643835f, 5e-3);
    EXPECT_NEAR(decoder->colourMatrix()[1], 1.1383928571428572 * 1.8556, 2e-2);
    EXPECT_NEAR(decoder->colourMatrix()[8], 1.1383928571428572 * 1.5748, 2e-2);
    EXPECT_EQ(decoder->lumaOffset(), 16);
    decoder->setColourSpace(0, true);
    EXPECT_EQ(decoder->lumaOffset(), 0);
    float a[9] = {1, 2, 0, 0, 1, 0, 0, 0, 1};
    const float b[9] = {1, 0, 0, 3, 1, 0, 0, 0, 2};
    multiplyMatrix3(a, b);
    EXPECT_FLOAT_EQ(a[0], 7);
    EXPECT_FLOAT_EQ(a[1], 2);
    EXPECT_FLOAT_EQ(a[8], 2);
}

} // namespace
} // namespace media
