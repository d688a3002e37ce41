#include "truetype/HintHarness.h"

#include "fonts/core/FontTag.h"
#include "fonts/truetype/TrueTypeScalerState.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace fonts::testing {
namespace {

using Bytes = std::vector<uint8_t>;

void add16(Bytes& b, int32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void add32(Bytes& b, uint32_t v)
{
    add16(b, int32_t(v >> 16));
    add16(b, int32_t(v & 0xFFFF));
}

// A simple glyph of one contour: header, end points, no instructions, then flags and coordinates.
Bytes simpleGlyph(std::vector<int32_t> ends, Bytes flagsAndCoordinates, int32_t contours = -100)
{
    Bytes b;
    add16(b, contours == -100 ? int32_t(ends.size()) : contours);
    for (int v : {0, 0, 100, 100})
        add16(b, v);
    for (int32_t e : ends)
        add16(b, e);
    add16(b, 0);
    b.insert(b.end(), flagsAndCoordinates.begin(), flagsAndCoordinates.end());
    return b;
}

struct Tables
{
    std::map<uint32_t, Bytes> bytes;
    TrueTypeScalerState state{};

    static const uint8_t* map(uint32_t tag, uint32_t offset, uint32_t length, void* client)
    {
        auto& all = static_cast<Tables*>(client)->bytes;
        auto found = all.find(tag);
        if (found == all.end() || uint64_t(offset) + length > found->second.size())
            return nullptr;
        return found->second.data() + offset;
    }
    static void unmap(const uint8_t*, void*) {}

    // "glyf" holds the glyphs back to back; "loca" is long unless offsets are given.
    Tables(const std::vector<Bytes>& glyphs, std::vector<uint32_t> offsets = {})
    {
        Bytes glyf, loca;
        uint32_t at = 0;
        for (const Bytes& g : glyphs) {
            if (offsets.size() < glyphs.size() + 1)
                offsets.push_back(at);
            glyf.insert(glyf.end(), g.begin(), g.end());
            at += uint32_t(g.size());
        }
        if (offsets.size() < glyphs.size() + 1)
            offsets.push_back(at);
        for (uint32_t o : offsets)
            add32(loca, o);
        bytes[fontTag("glyf")] = glyf;
        bytes[fontTag("loca")] = loca;
        state.mapBlock = &Tables::map;
        state.unmapBlock = &Tables::unmap;
        state.client = this;
        state.longLoca = 1;
        state.tables[TrueTypeScalerState::kGlyfTable] = {uint32_t(glyf.size()), fontTag("glyf")};
        state.tables[TrueTypeScalerState::kLocaTable] = {uint32_t(loca.size()), fontTag("loca")};
        state.maxp.maxPoints = 20;
        state.maxp.maxContours = 4;
        state.maxp.numGlyphs = uint16_t(glyphs.size());
    }
};

TEST(TrueTypeGlyphReader, LocatesGlyphsThroughOutOfOrderLoca)
{
    const Bytes a = simpleGlyph({0}, {0x37}); // 15 bytes
    ASSERT_EQ(a.size(), 15u);
    uint32_t offset = 0, length = 0;
    // Glyph 1's next entry is smaller: it runs to the first later entry that is greater.
    Tables later({a, a, a}, {0, 15, 0, 30});
    ASSERT_EQ(later.state.locateGlyph(1, &offset, &length, 3), 0u);
    EXPECT_EQ(offset, 15u);
    EXPECT_EQ(length, 15u);
    // No later entry is greater: it runs to the end of "glyf".
    Tables toEnd({a, a, a}, {0, 30, 15, 0});
    ASSERT_EQ(toEnd.state.locateGlyph(1, &offset, &length, 3), 0u);
    EXPECT_EQ(offset, 30u);
    EXPECT_EQ(length, 15u);
    // Equal entries: an empty glyph.
    Tables empty({a, a}, {0, 0, 15});
    ASSERT_EQ(empty.state.locateGlyph(0, &offset, &length, 2), 0u);
    EXPECT_EQ(length, 0u);
}

TEST(TrueTypeGlyphReader, OpeningGlyphs)
{
    Bytes tenByteEmpty = simpleGlyph({}, {}, 0);
    tenByteEmpty.resize(10);
    Bytes minusTwo = simpleGlyph({0}, {0x37}, -2);
    Bytes inverted = simpleGlyph({0}, {0x37});
    inverted[6] = 0xFF; // xMax below xMin
    Tables t({tenByteEmpty, minusTwo, inverted, {}});
    GlyphDataBlock block;
    bool composite = false, simple = false;
    int32_t contours = 0;
    GlyphBounds bounds{};
    EXPECT_EQ(t.state.openGlyph(0, &block, &composite, &simple, &contours, &bounds, 4), 0u);
    EXPECT_FALSE(simple || composite);
    EXPECT_EQ(contours, 1);
    EXPECT_EQ(t.state.openGlyph(1, &block, &composite, &simple, &contours, &bounds, 4),
              uint32_t(kTrueTypeBadContourNumber));
    EXPECT_EQ(t.state.openGlyph(2, &block, &composite, &simple, &contours, &bounds, 4), uint32_t(kTrueTypeBadLimits))
        << "0x1400: inverted glyph bounds";
    // An empty loca range: one contour of one on-curve point at the origin.
    ASSERT_EQ(t.state.openGlyph(3, &block, &composite, &simple, &contours, &bounds, 4), 0u);
    ZoneStorage zone(30, 4);
    uint32_t codeLength = 0;
    const uint8_t* code = nullptr;
    int32_t points = 0, contourTotal = 0;
    ASSERT_EQ(readSimpleGlyph(&zone.zone, &block, t.state.maxp, simple, contours, &codeLength, &code, &points,
                              &contourTotal),
              0u);
    EXPECT_EQ(zone.zone.outlinePoints(), 1);
    EXPECT_EQ(zone.onCurve[0], 1);
}

TEST(TrueTypeGlyphReader, SimpleGlyphValidation)
{
    const struct
    {
        const char* name;
        Bytes glyph;
        uint32_t expected;
    } cases[] = {
        // On-curve x-short-positive y-short-positive points: (10, 20) then (15, 25).
        {"two points", simpleGlyph({1}, {0x37, 0x37, 10, 5, 20, 5}), 0},
        {"ends 5, 5", simpleGlyph({5, 5}, Bytes(20, 0x31)), kTrueTypeBadContourEnds},
        {"repeat past the points", simpleGlyph({9}, {0x08, 200}), kTrueTypeTruncatedGlyph},
        {"repeat on the last flag", simpleGlyph({0}, {0x08, 1}), kTrueTypeBadContourEnds},
        {"coordinates cut short", simpleGlyph({1}, {0x01, 0x01, 0, 1}), kTrueTypeTruncatedGlyph},
        {"too many contours", simpleGlyph({0, 1, 2, 3, 4}, Bytes(5, 0x31)), kTrueTypeBadContourCount},
    };
    for (const auto& c : cases) {
        Tables t({c.glyph});
        GlyphDataBlock block;
        bool composite = false, simple = false;
        int32_t contours = 0;
        GlyphBounds bounds{};
        ASSERT_EQ(t.state.openGlyph(0, &block, &composite, &simple, &contours, &bounds, 1), 0u) << c.name;
        ZoneStorage zone(30, 6);
        uint32_t codeLength = 0;
        const uint8_t* code = nullptr;
        int32_t points = 0, contourTotal = 0;
        EXPECT_EQ(readSimpleGlyph(&zone.zone, &block, t.state.maxp, simple, contours, &codeLength, &code, &points,
                                  &contourTotal),
                  c.expected)
            << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(zone.designX[1], 15);
            EXPECT_EQ(zone.designY[1], 25);
        }
    }
}

TEST(TrueTypeGlyphReader, ComponentRecords)
{
    // flags 0x0008 (one scale), glyph 3, byte offsets 5 and -2, scale 0x2000 (0.5).
    Bytes record = {0x00, 0x0A, 0x00, 0x03, 0x05, 0xFE, 0x20, 0x00};
    GlyphDataBlock block{record.data(), record.data(), record.data() + record.size()};
    bool scaled = false;
    ComponentRecord c{};
    ASSERT_EQ(readComponent(&block, &scaled, &c), 0u);
    EXPECT_EQ(c.glyph, 3);
    EXPECT_TRUE(c.xyArgs);
    EXPECT_EQ(c.xOffset, 5);
    EXPECT_EQ(c.yOffset, -2);
    EXPECT_EQ(c.transform.xx, 0x8000);
    EXPECT_EQ(c.transform.yy, 0x8000);
    EXPECT_EQ(c.transform.xy, 0);
    EXPECT_TRUE(c.last);

    Bytes cut = {0x00, 0x80, 0x00, 0x03, 0x05, 0xFE, 0x20, 0x00};
    GlyphDataBlock short_{cut.data(), cut.data(), cut.data() + cut.size()};
    EXPECT_EQ(readComponent(&short_, &scaled, &c), uint32_t(kTrueTypeTruncatedGlyph));
}

} // namespace
} // namespace fonts::testing
