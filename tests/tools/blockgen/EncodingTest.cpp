#include "tools/blockgen/AbcWriter.h"
#include "tools/blockgen/ApiVersions.h"
#include "tools/blockgen/BlockBuilder.h"
#include "tools/blockgen/Sha1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace tools {
namespace {

using Bytes = std::vector<uint8_t>;

std::string hex(const uint8_t* data, size_t n) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        out += buf;
    }
    return out;
}

TEST(AbcWriterTest, VariableLengthIntegersUseSevenBitGroupsLowestFirst) {
    struct Case {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x01}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x80, 0x80, 0x01}},
        {(1u << 30) - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
    };
    for (const Case& c : cases) {
        AbcWriter w;
        w.u30(c.value);
        EXPECT_EQ(w.bytes(), c.bytes) << c.value;
    }
    AbcWriter all32;
    all32.u32(0xFFFFFFFFu);
    EXPECT_EQ(all32.bytes(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    AbcWriter minusOne;
    minusOne.s32(-1);
    EXPECT_EQ(minusOne.bytes(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    AbcWriter tooBig;
    EXPECT_THROW(tooBig.u30(1u << 30), std::length_error);
}

TEST(AbcWriterTest, FixedWidthValuesAreLittleEndianAndStringsCarryTheirByteLength) {
    AbcWriter w;
    w.u16(0x002E);
    w.d64(1.0);
    w.string("h\xC3\xA9");
    EXPECT_EQ(w.bytes(), (Bytes{0x2E, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x03, 'h', 0xC3, 0xA9}));
}

std::string sha1Hex(const std::string& text) {
    Sha1 sha;
    sha.update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    auto d = sha.finish();
    return hex(d.data(), d.size());
}

// Expected values from `sha1sum` and python3 hashlib.
TEST(Sha1Test, MatchesReferenceDigests) {
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    std::string fox;
    for (int i = 0; i < 3; ++i) fox += "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(sha1Hex(fox), "d42f858ad812fd986fd8dc7216af5f88bcaa1463");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1Test, BlockDigestCoversTheNameAZeroByteAndTheBytes) {
    // python3: hashlib.sha1(b'builtin\x00' + bytes([0x10, 0, 0x2e, 0])).hexdigest()
    auto d = BlockBuilder::digestOf("builtin", {0x10, 0x00, 0x2E, 0x00});
    EXPECT_EQ(hex(d.data(), d.size()), "64c1769ee4080bf1754749da7f50981467f50e86");
    EXPECT_NE(BlockBuilder::digestOf("other", {0x10, 0x00, 0x2E, 0x00}), d);
}

TEST(ApiVersionsTest, NumbersMapToIndexesFrom660) {
    struct Case {
        int number;
        int index;
    } cases[] = {{660, 0}, {661, 1}, {674, 14}, {684, 24}, {709, 49}, {710, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(ApiVersions::indexOfNumber(c.number), c.index) << c.number;
        EXPECT_EQ(ApiVersions::numberOfIndex(c.index), c.number);
    }
    EXPECT_FALSE(ApiVersions::indexOfNumber(659));
    EXPECT_FALSE(ApiVersions::indexOfNumber(711));
    EXPECT_FALSE(ApiVersions::indexOfNumber(0));
}

TEST(ApiVersionsTest, MarkIsTheUtf8OfE294PlusIndex) {
    EXPECT_EQ(ApiVersions::markOfIndex(0), "\xEE\x8A\x94");   // U+E294
    EXPECT_EQ(ApiVersions::markOfIndex(14), "\xEE\x8A\xA2");  // U+E2A2
    EXPECT_EQ(ApiVersions::markOfIndex(50), "\xEE\x8B\x86");  // U+E2C6, the last mark
}

} // namespace
} // namespace tools
