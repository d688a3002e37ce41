#include "FontTestSupport.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"

#include <array>
#include <gtest/gtest.h>

namespace fonts {
namespace {

using testing::CountingAllocator;
using testing::makeSfnt;

struct FontSourceTest : ::testing::Test
{
    CountingAllocator allocator;
    EngineError error = 0;

    FontSource* open(const std::vector<uint8_t>& bytes, uint32_t* count = nullptr)
    {
        return FontSource::createFromMemory(&allocator, &error, bytes.data(), uint32_t(bytes.size()), 0, count);
    }
};

TEST_F(FontSourceTest, ReadsTablesBigEndianWithinTheirBounds)
{
    const auto bytes = makeSfnt({{"abcd", {0x01, 0x02, 0x03, 0x04, 0x85}}, {"abcd", {0xFF}}});
    uint32_t count = 0;
    FontSource* source = open(bytes, &count);
    ASSERT_TRUE(source);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(source->isCollection, 0u);
    FontTable* table = source->openTable(&allocator, &error, source, 0, fontTag("abcd"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->length(), 5u) << "the first of two records with one tag wins";
    EXPECT_EQ(table->readUInt16(&error, 0), 0x0102u);
    EXPECT_EQ(table->readUInt24(&error, 1), 0x020304u);
    EXPECT_EQ(table->readUInt32(&error, 0), 0x01020304u);
    EXPECT_EQ(table->readInt8(&error, 4), -123);
    EXPECT_EQ(table->readUInt16(&error, 3), 0x0485u) << "the last two bytes";
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(table->readUInt16(&error, 4), 0u);
    EXPECT_EQ(errorKind(error), ErrorKind::truncatedData);

    EXPECT_EQ(source->openTable(&allocator, &error, source, 0, fontTag("none")), nullptr);
    FontTable::release(table);
    source->destroy(source);
}

TEST_F(FontSourceTest, MapsBlocksClampedToTheTable)
{
    const auto bytes = makeSfnt({{"abcd", std::vector<uint8_t>(10, 7)}});
    FontSource* source = open(bytes);
    FontTable* table = source->openTable(&allocator, &error, source, 0, fontTag("abcd"));
    TableBlock block;
    block.offset = 4;
    table->mapBlock(&error, &block);
    EXPECT_EQ(block.length, 6);
    EXPECT_EQ(table->openBlocks, 1);
    block.length = 100;
    table->mapBlock(&error, &block);
    EXPECT_EQ(block.length, 6);
    EXPECT_EQ(table->openBlocks, 1) << "remapping unmaps first";
    table->unmapBlock(&block);
    EXPECT_EQ(table->openBlocks, 0);
    block.offset = 11;
    block.length = 1;
    table->mapBlock(&error, &block);
    EXPECT_EQ(block.length, 0);
    EXPECT_EQ(errorKind(error), ErrorKind::truncatedData);
    FontTable::release(table);
    source->destroy(source);
}

TEST_F(FontSourceTest, TablePastTheEndIsAbsentAsBadData)
{
    auto bytes = makeSfnt({{"abcd", {1, 2, 3, 4}}});
    testing::putU32(bytes, 12 + 12, 400);
    FontSource* source = open(bytes);
    uint32_t length = 99;
    EXPECT_EQ(source->getTableData(&error, source, 0, fontTag("abcd"), &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
    source->destroy(source);
}

TEST_F(FontSourceTest, CollectionsChooseTheFaceDirectory)
{
    const auto bytes = testing::readFile(testing::fixturePath("pair.ttc"));
    uint32_t count = 0;
    FontSource* source = open(bytes, &count);
    ASSERT_TRUE(source);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(source->isCollection, 1u);
    EXPECT_EQ(source->hasTable(&error, source, 1, fontTag("kern")), 1);
    EXPECT_EQ(source->hasTable(&error, source, 0, fontTag("kern")), 0);
    const SfntHeader beyond = FontSource::readSfntHeader(&error, source, 5);
    EXPECT_EQ(beyond.directoryOffset, 0u);
    EXPECT_EQ(beyond.version, 0u) << "offset 0 holds the collection tag";
    FontFace* second = FontFace::create(&allocator, &error, source, 1);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(second->hasKerning());
    FontFace::destroy(second);
    source->destroy(source);
    EXPECT_EQ(error, 0u);
}

TEST_F(FontSourceTest, EmptyCollectionIsRefused)
{
    std::vector<uint8_t> bytes;
    testing::putU32(bytes, 0, fontTag("ttcf"));
    testing::putU32(bytes, 4, 0x00010000);
    testing::putU32(bytes, 8, 0);
    EXPECT_EQ(open(bytes), nullptr);
    EXPECT_EQ(errorKind(error), ErrorKind::badFontData);
}

TEST_F(FontSourceTest, AllocationFailuresAreReported)
{
    const auto bytes = makeSfnt({{"abcd", {1}}});
    allocator.failAfter = 0;
    EXPECT_EQ(open(bytes), nullptr);
    EXPECT_EQ(errorKind(error), ErrorKind::outOfMemory);
}

TEST_F(FontSourceTest, BuiltinFontMapsEveryCharacterToItsOneGlyph)
{
    FontSource* source = createBuiltinFallbackFont(&allocator, &error);
    ASSERT_TRUE(source);
    FontFace* face = FontFace::create(&allocator, &error, source, 0);
    ASSERT_TRUE(face) << error;
    for (uint32_t code : {0x20u, 0x41u, 0x7Fu, 0xE9u, 0x4E00u, 0xFFFFu, 0x1F600u})
        EXPECT_EQ(face->glyphForChar(&error, code), 0u) << code;
    EXPECT_TRUE(face->hasCffOutlines());
    EXPECT_EQ(face->unitsPerEm(&error, face), 1000);
    EXPECT_EQ(face->advanceWidth(&error, 0), 500u);
    EXPECT_EQ(face->advanceHeight(&error, 0), 700u);
    EXPECT_EQ(face->verticalOriginY(&error, 0), 700);
    const LineMetrics line = face->lineMetrics();
    EXPECT_EQ((std::array{line.ascender, line.descender, line.lineGap}), (std::array{678, -322, 200}));
    EXPECT_EQ(face->underlineMetrics().position, -75);
    EXPECT_EQ(face->weightClass(), 400);
    const FontBox box = face->boundingBox();
    EXPECT_EQ((std::array{box.xMin, box.yMin, box.xMax, box.yMax}), (std::array{0, 0, 500, 700}));
    EXPECT_EQ(face->table(FontFace::kName), nullptr);
    EXPECT_EQ(error, 0u);
    FontFace::destroy(face);
    source->destroy(source);

    error = 1;
    EXPECT_EQ(createBuiltinFallbackFont(&allocator, &error), nullptr);
}

} // namespace
} // namespace fonts
