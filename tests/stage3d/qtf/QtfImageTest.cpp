// Texture containers loaded as pictures: the preview atlas of their levels, faces and block formats.
#include "codecs/MemoryBitmap.h"
#include "stage3d/qtf/QtfImage.h"
#include "stage3d/qtf/QtfReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace stage3d::qtf {
namespace {

using Bytes = std::vector<uint8_t>;

void appendU32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

Bytes previewContainer(const Bytes& body)
{
    Bytes out = {'Q', 'T', 'F', 0, 0, 0, 0xFF, 2};
    appendU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Solid blocks: DXT1 of one 5:6:5 colour (both endpoints, indices 0), PVRTC of opaque colour A
// only, ETC1 individual of one grey nibble.
Bytes solidDxt1(uint32_t blocks, uint16_t colour)
{
    Bytes out;
    for (uint32_t i = 0; i < blocks; ++i)
        out.insert(out.end(), {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0});
    return out;
}

Bytes solidPvrtc(uint32_t blocks)
{
    Bytes out;
    for (uint32_t i = 0; i < blocks; ++i)
        out.insert(out.end(), {0, 0, 0, 0, 0xE0, 0x83, 0, 0}); // colour A: opaque green 31
    return out;
}

Bytes solidEtc1(uint32_t blocks)
{
    Bytes out;
    for (uint32_t i = 0; i < blocks; ++i)
        out.insert(out.end(), {0x77, 0x77, 0x77, 0x00, 0, 0, 0, 0}); // 0x77 + 2
    return out;
}

void appendRecord(Bytes& body, const Bytes& blocks)
{
    appendU32(body, uint32_t(blocks.size()));
    body.insert(body.end(), blocks.begin(), blocks.end());
}

uint32_t at(const codecs::MemoryBitmap& bitmap, int32_t x, int32_t y)
{
    return bitmap.pixel(x, y);
}

TEST(QtfImageTest, ARawContainerPreviewsEachBlockFormatSideBySide)
{
    // 64 x 64, one level: 16 x 16 blocks of each format.
    Bytes body = {kQtfRaw, 6, 6, 1};
    appendRecord(body, solidDxt1(256, 0xF800));
    appendRecord(body, solidPvrtc(256));
    appendRecord(body, solidEtc1(256));
    const Bytes bytes = previewContainer(body);
    codecs::MemoryBitmap bitmap;
    QtfImage image(bytes.data(), bytes.size(), &bitmap, 50);
    bool flag = false;
    ASSERT_TRUE(image.info(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(image.width(), 192);
    EXPECT_EQ(image.height(), 96);
    EXPECT_FALSE(image.hasAlpha());
    ASSERT_TRUE(image.draw());
    EXPECT_EQ(bitmap.width(), 192);
    EXPECT_EQ(bitmap.height(), 96);
    EXPECT_EQ(at(bitmap, 10, 10), 0xFFFF0000u) << "the DXT panel";
    EXPECT_EQ(at(bitmap, 64 + 10, 10) & 0xFFFFFF00u, 0xFF00FF00u) << "the PVRTC panel, green";
    EXPECT_EQ(at(bitmap, 128 + 63, 63), 0xFF797979u) << "the ETC1 panel";
    EXPECT_EQ(at(bitmap, 10, 70), 0u) << "no level 1: the row below stays clear";
}

TEST(QtfImageTest, LevelsAndCubeFacesTakeTheirPlacesInTheAtlas)
{
    // 16 x 8 with 3 levels, DXT only: level 0 on top, level 1 (8 x 4) at (0, 8), level 2 at (8, 8).
    Bytes body = {kQtfRaw, 4, 3, 3};
    const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
    for (int level = 0; level < 3; ++level) {
        appendRecord(body, solidDxt1(level == 0 ? 8 : level == 1 ? 2 : 1, colours[level]));
        appendU32(body, 0);
        appendU32(body, 0);
    }
    const Bytes levels = previewContainer(body);
    codecs::MemoryBitmap bitmap;
    QtfImage image(levels.data(), levels.size(), &bitmap, 50);
    ASSERT_TRUE(image.draw());
    ASSERT_EQ(bitmap.width(), 48);
    ASSERT_EQ(bitmap.height(), 12);
    EXPECT_EQ(at(bitmap, 15, 7), 0xFFFF0000u);
    EXPECT_EQ(at(bitmap, 7, 11), 0xFF00FF00u);
    EXPECT_EQ(at(bitmap, 8, 8), 0xFF0000FFu);
    EXPECT_EQ(at(bitmap, 12, 8), 0u) << "level 2 is 4 x 2";
    EXPECT_EQ(at(bitmap, 16 + 5, 5), 0u) << "the empty PVRTC panel";

    // A cube of 8 x 8 faces: the cross of faces 3 / 0 5 1 4 / 2, each its own colour.
    Bytes cube = {uint8_t(kQtfRaw | 0x80), 3, 3, 1};
    const uint16_t faces[6] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF};
    for (uint16_t face : faces) {
        appendRecord(cube, solidDxt1(4, face));
        appendU32(cube, 0);
        appendU32(cube, 0);
    }
    const Bytes cubeBytes = previewContainer(cube);
    codecs::MemoryBitmap crossBitmap;
    QtfImage cross(cubeBytes.data(), cubeBytes.size(), &crossBitmap, 50);
    ASSERT_TRUE(cross.draw());
    ASSERT_EQ(crossBitmap.width(), 3 * 32);
    ASSERT_EQ(crossBitmap.height(), 3 * 4 + 3 * 8);
    const struct {
        int x, y;
        uint32_t colour;
    } expected[] = {{12, 4, 0xFFFFFF00u},  {4, 12, 0xFFFF0000u},  {12, 12, 0xFF00FFFFu}, {20, 12, 0xFF00FF00u},
                    {28, 12, 0xFFFF00FFu}, {12, 20, 0xFF0000FFu}, {4, 4, 0u}};
    for (const auto& e : expected)
        EXPECT_EQ(at(crossBitmap, e.x, e.y), e.colour) << e.x << "," << e.y;
}

TEST(QtfImageTest, RefusedContainersHaveNoImageAndOtherFormatsDrawNothing)
{
    const Bytes notQtf = {'Q', 'T', 'X', 0, 0, 0, 0};
    codecs::MemoryBitmap bitmap;
    QtfImage refused(notQtf.data(), notQtf.size(), &bitmap, 50);
    EXPECT_FALSE(refused.info());
    EXPECT_FALSE(refused.draw());

    // Format 9 (5:6:5 texels): the preview has its size, and stays clear.
    Bytes body = {kQtfRgb565, 2, 2, 1};
    appendRecord(body, Bytes(4 * 4 * 2, 0xFF));
    const Bytes bytes = previewContainer(body);
    QtfImage plain(bytes.data(), bytes.size(), &bitmap, 50);
    ASSERT_TRUE(plain.draw());
    EXPECT_EQ(bitmap.width(), 4);
    EXPECT_EQ(bitmap.height(), 6);
    EXPECT_EQ(at(bitmap, 1, 1), 0u);
}

} // namespace
} // namespace stage3d::qtf
