#include "display/SwfReader.h"

#include "tools/moviewriter/TagBody.h"

#include <gtest/gtest.h>

#include <vector>

using display::SwfReader;
using tools::TagBody;

namespace {

struct Bytes {
    std::vector<uint8_t> data;
    SwfReader reader;
    explicit Bytes(std::vector<uint8_t> bytes, int32_t start = 0) : data(std::move(bytes))
    {
        reader.init(data.data(), start, int32_t(data.size()));
    }
};

TEST(SwfReader, LittleEndianReadsFailWithoutMovingPastTheBuffer)
{
    Bytes b({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA});
    EXPECT_EQ(b.reader.readU16(), 0x1234);
    EXPECT_EQ(b.reader.readU32(), 0x12345678u);
    EXPECT_EQ(b.reader.readU16(), 0);
    EXPECT_TRUE(b.reader.error());
    EXPECT_EQ(b.reader.position(), 6);
    EXPECT_EQ(b.reader.readU8(), 0xAA);
}

TEST(SwfReader, RectOfZeroBitsConsumesOneByte)
{
    Bytes b({0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    const display::SRECT rect = b.reader.readRect();
    EXPECT_EQ(rect, (display::SRECT {0, 0, 0, 0}));
    EXPECT_EQ(b.reader.position(), 1);
    EXPECT_FALSE(b.reader.error());
}

TEST(SwfReader, RectMatrixAndColorTransformRoundTrip)
{
    TagBody body;
    body.rect(-20, 11000, 0, 8000).matrix(-300, 400, 0x20000, 0x8000);
    body.bits(1, 1).bits(1, 1).bits(10, 4);
    for (int value : {256, 128, 64, 32, -1, 2, -3, 4})
        body.signedBits(value, 10);
    body.flushBits().u8(0x99);
    Bytes b(body.data());
    EXPECT_EQ(b.reader.readRect(), (display::SRECT {-20, 11000, 0, 8000}));
    const display::MATRIX matrix = b.reader.readMatrix();
    EXPECT_EQ(matrix.a, 0x20000);
    EXPECT_EQ(matrix.d, 0x8000);
    EXPECT_EQ(matrix.b, 0);
    EXPECT_EQ(matrix.tx, -300);
    EXPECT_EQ(matrix.ty, 400);
    const display::ColorTransform cx = b.reader.readColorTransform(true);
    EXPECT_EQ(cx.flags, 3);
    // Stored alpha, red, green, blue.
    EXPECT_EQ(cx.multiplier[0], 32);
    EXPECT_EQ(cx.multiplier[1], 256);
    EXPECT_EQ(cx.offset[0], 4);
    EXPECT_EQ(cx.offset[1], -1);
    EXPECT_EQ(b.reader.readU8(), 0x99);
    EXPECT_FALSE(b.reader.error());
}

TEST(SwfReader, ColorTransformWithoutAlphaKeepsTheAlphaPairNeutral)
{
    TagBody body;
    body.bits(0, 1).bits(1, 1).bits(9, 4).signedBits(100, 9).signedBits(50, 9).signedBits(25, 9).flushBits();
    Bytes b(body.data());
    const display::ColorTransform cx = b.reader.readColorTransform(false);
    EXPECT_EQ(cx.flags, display::ColorTransform::HasMultipliers);
    EXPECT_EQ(cx.multiplier[0], 256);
    EXPECT_EQ(cx.offset[0], 0);
    EXPECT_EQ(cx.multiplier[3], 25);
}

TEST(SwfReader, ThirtyTwoBitReadsAndSignedReinterpretation)
{
    Bytes b({0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(b.reader.getBits(32), 0xDEADBEEFu);
    EXPECT_EQ(b.reader.getSBits(32), int32_t(0xDEADBEEFu));
    EXPECT_EQ(b.reader.getBits(0), 0u);
}

TEST(SwfReader, SyncBitsGivesBackWholeUnreadBytes)
{
    Bytes b({0xFF, 0x80, 0x40, 0x20, 0x11});
    b.reader.getBits(17); // 15 bits left
    b.reader.syncBits();
    EXPECT_EQ(b.reader.position(), 3);
    // The partial byte's bits stay buffered; byte reads go on from the given-back byte.
    EXPECT_EQ(b.reader.getBits(7), 0x40u);
    EXPECT_EQ(b.reader.readU8(), 0x20);

    Bytes c({0xFF, 0x80, 0x40, 0x20, 0x11});
    c.reader.getBits(25); // 7 bits left
    c.reader.syncBits();
    EXPECT_EQ(c.reader.position(), 4);
}

TEST(SwfReader, RefillAtTheBufferEndPadsWithZerosThenFails)
{
    Bytes b({0x01, 0x02}, 2);
    EXPECT_EQ(b.reader.getBits(8), 0u);
    EXPECT_FALSE(b.reader.error());
    EXPECT_EQ(b.reader.position(), 6);
    b.reader.readU8();
    EXPECT_TRUE(b.reader.error());
}

TEST(SwfReader, StringsAtTheBufferEnd)
{
    Bytes b({'a', 'b', 0, 'c', 'd'});
    EXPECT_STREQ(b.reader.readString(), "ab");
    EXPECT_EQ(b.reader.readStringFast(), nullptr);
    EXPECT_FALSE(b.reader.error());
    EXPECT_EQ(b.reader.readString(), nullptr);
    EXPECT_TRUE(b.reader.error());
}

TEST(SwfReader, EncodedU32)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t position;
    };
    const Case cases[] = {
        {{0x05}, 5, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        {{0x80, 0x80}, 0, 3}, // ends inside the value: the position passes the buffer
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        EXPECT_EQ(b.reader.readEncodedU32(), c.value);
        EXPECT_EQ(b.reader.position(), c.position);
    }
}

TEST(SwfReader, SoundInfoKeepsEightEnvelopePointsAndSkipsTheRest)
{
    TagBody body;
    body.u8(0x2F).u32(10).u32(20).u16(3).u8(10);
    for (int i = 0; i < 10; ++i)
        body.u32(uint32_t(i)).u16(1).u16(2);
    body.u8(0x77);
    Bytes b(body.data());
    display::SoundInfo info;
    b.reader.readSoundInfo(&info);
    EXPECT_EQ(info.syncFlags, 2);
    EXPECT_EQ(info.inPoint, 10u);
    EXPECT_EQ(info.outPoint, 20u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 8);
    EXPECT_EQ(info.envelope[7].position44, 7u);
    EXPECT_EQ(b.reader.readU8(), 0x77);
    EXPECT_FALSE(b.reader.error());
}

TEST(SwfReader, OffsetTableEntriesAreUnsigned)
{
    std::vector<uint8_t> table = {0x04, 0x00, 0x00, 0x80};
    table.resize(0x8010);
    Bytes b(table);
    b.reader.setEnd(int32_t(table.size()));
    EXPECT_TRUE(b.reader.checkOffsetTable(2, false));
    b.reader.setEnd(0x8000);
    EXPECT_FALSE(b.reader.checkOffsetTable(2, false));
    EXPECT_TRUE(b.reader.error());
    EXPECT_EQ(b.reader.position(), 0);
}

TEST(SwfReader, TagHeaderLimits)
{
    int32_t length = -1;
    // Short form: code 9, three bytes.
    Bytes shortTag({0x43, 0x02, 1, 2, 3});
    EXPECT_EQ(shortTag.reader.readTagHeader(5, &length), 9);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(shortTag.reader.end(), 5);

    // A body that would end one byte past the limit waits at the tag start.
    Bytes late({0x43, 0x02, 1, 2, 3});
    EXPECT_EQ(late.reader.readTagHeader(4, &length), SwfReader::tagIncomplete);
    EXPECT_EQ(late.reader.position(), 0);

    // Long form with bit 31 set is malformed.
    Bytes huge({0x7F, 0x00, 0x00, 0x00, 0x00, 0x80});
    EXPECT_EQ(huge.reader.readTagHeader(6, &length), SwfReader::tagMalformed);

    // Long form whose length field has not arrived.
    Bytes partial({0x7F, 0x00, 0x10, 0x00});
    EXPECT_EQ(partial.reader.readTagHeader(4, &length), SwfReader::tagIncomplete);
    EXPECT_EQ(partial.reader.position(), 0);

    // An empty tag ends right after its header.
    Bytes empty({0x40, 0x00});
    EXPECT_EQ(empty.reader.readTagHeader(2, &length), 1);
    EXPECT_EQ(empty.reader.end(), 2);

    // A position past the buffer is malformed.
    Bytes past({0x40, 0x00}, 3);
    EXPECT_EQ(past.reader.readTagHeader(10, &length), SwfReader::tagMalformed);
    EXPECT_TRUE(past.reader.error());
}

TEST(SwfReader, ContentSignatures)
{
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(SwfReader::isPng(png, 8));
    EXPECT_FALSE(SwfReader::isPng(png, 7));
    EXPECT_TRUE(SwfReader::isGif(reinterpret_cast<const uint8_t*>("GIF89a"), 6));
    EXPECT_FALSE(SwfReader::isGif(reinterpret_cast<const uint8_t*>("GIF88a"), 6));
    const uint8_t jxr[] = {0x49, 0x49, 0xBC, 0x01};
    EXPECT_TRUE(SwfReader::isJpegXr(jxr, 4));
    EXPECT_TRUE(SwfReader::isQtf(reinterpret_cast<const uint8_t*>("QTF"), 3));
}

TEST(SwfReader, ReadBytesStaysInsideTheRecord)
{
    Bytes b({1, 2, 3, 4, 5, 6});
    b.reader.setEnd(4);
    uint8_t out[8] = {};
    EXPECT_EQ(b.reader.readBytes(out, 8), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(b.reader.position(), 4);
}

TEST(SwfReader, SharedBufferOutlivesItsFirstReader)
{
    std::vector<uint8_t> data = {1, 2, 3, 4};
    auto first = std::make_unique<SwfReader>();
    first->init(data.data(), 0, 4);
    SwfReader second;
    second.initFrom(*first, 1, 100);
    EXPECT_EQ(second.end(), 4);
    first.reset();
    EXPECT_EQ(second.readU8(), 2);
}

} // namespace
