#include "FontFaceFixture.h"

#include "fonts/core/FontFace.h"

namespace fonts {
namespace {

using CharMapTest = testing::FontFaceFixture;

// Glyph ids of the fixtures: .notdef 0, A 1, B 2, C 3, D 4, E 5.
TEST_F(CharMapTest, PrefersTheFullUnicodeSubtable)
{
    FontFace* face = openFace("prefer-3-10.ttf");
    ASSERT_TRUE(face) << error;
    EXPECT_EQ(face->glyphForChar(&error, 0x41), 2u);
    EXPECT_EQ(face->glyphForChar(&error, 0x1F600), 4u);
    EXPECT_EQ(face->glyphForChar(&error, 0x42), 0u);
    EXPECT_FALSE(face->isSymbolFont);
}

TEST_F(CharMapTest, UnusablePreferredSubtableFailsTheFace)
{
    struct Case
    {
        const char* fixture;
        ErrorKind kind;
    };
    for (const Case& c : {Case{"format13.ttf", ErrorKind::unsupportedFormat}, Case{"mac-only.ttf", ErrorKind::badFontData}}) {
        error = 0;
        EXPECT_EQ(openFace(c.fixture), nullptr) << c.fixture;
        EXPECT_EQ(errorKind(error), c.kind) << c.fixture;
    }
}

TEST_F(CharMapTest, SymbolFontsFindLettersInThePrivateArea)
{
    FontFace* face = openFace("symbol.ttf");
    ASSERT_TRUE(face) << error;
    EXPECT_TRUE(face->isSymbolFont);
    EXPECT_EQ(face->symbolCharCode(&error, 0x41), 0xF041u);
    EXPECT_EQ(face->glyphForChar(&error, 0xF041), 1u);
    EXPECT_EQ(face->symbolCharCode(&error, 0x20), 0x20u) << "codes with a glyph stay";
    EXPECT_EQ(face->symbolCharCode(&error, 0x43), 0x43u) << "no glyph anywhere";
    EXPECT_EQ(face->symbolCharCode(&error, 0x141), 0x141u);
    EXPECT_EQ(face->symbolCharCode(&error, -1), uint32_t(-1));
}

TEST_F(CharMapTest, Format4WindowsAndTheDirectTable)
{
    FontFace* face = openFace("format4-hints.ttf");
    ASSERT_TRUE(face) << error;
    struct Case
    {
        uint32_t code, glyph;
    };
    for (const Case& c : {Case{0x20, 1}, {0x21, 0}, {0x41, 2}, {0x7F, 3}, {0x80, 4}, {0xE9, 5}, {0xFF, 2},
                          {0x100, 0}, {0xFFFF, 0}}) {
        EXPECT_EQ(face->glyphForChar(&error, c.code), c.glyph) << std::hex << c.code;
    }
    EXPECT_EQ(error, 0u);
}

TEST_F(CharMapTest, Format12GroupCountIsBoundByTheSubtable)
{
    // Three groups, with a group count far beyond the subtable's bytes.
    const uint32_t groups[][3] = {{0x41, 0x41, 2}, {0xE9, 0xE9, 5}, {0x1F600, 0x1F600, 4}};
    std::vector<uint8_t> cmap(12 + 16 + 12 * 3);
    testing::putU16(cmap, 2, 1);
    testing::putU16(cmap, 4, 3);
    testing::putU16(cmap, 6, 10);
    testing::putU32(cmap, 8, 12);
    testing::putU16(cmap, 12, 12);
    testing::putU32(cmap, 16, 16 + 12 * 3);
    testing::putU32(cmap, 24, 0x01000000);
    for (size_t i = 0; i < 3; ++i) {
        for (size_t k = 0; k < 3; ++k)
            testing::putU32(cmap, 28 + 12 * i + 4 * k, groups[i][k]);
    }
    FontFace* face = openBytes(testing::replaceTable(testing::readFile(testing::fixturePath("prefer-3-10.ttf")),
                                                     "cmap", std::move(cmap)));
    ASSERT_TRUE(face) << error;
    for (const auto& g : groups)
        EXPECT_EQ(face->glyphForChar(&error, g[0]), g[2]) << std::hex << g[0];
    EXPECT_EQ(face->glyphForChar(&error, 0x1F601), 0u);
    EXPECT_EQ(error, 0u);
}

} // namespace
} // namespace fonts
