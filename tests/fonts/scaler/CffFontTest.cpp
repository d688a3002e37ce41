#include "FontTestSupport.h"

#include "fonts/core/FontTable.h"
#include "fonts/scaler/BlueZones.h"
#include "fonts/scaler/CffFont.h"
#include "fonts/scaler/CffScaler.h"
#include "fonts/scaler/CharstringInterpreter.h"
#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphPath.h"
#include "fonts/scaler/HintMask.h"
#include "fonts/scaler/OutlineBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace fonts {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kFixedOne = 65536;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A DICT integer in its five-byte form, so that offsets can be filled in without moving anything.
Bytes num(int32_t v)
{
    return {29, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

Bytes op12(uint8_t op)
{
    return {12, op};
}

Bytes index(const std::vector<Bytes>& objects)
{
    Bytes out{uint8_t(objects.size() >> 8), uint8_t(objects.size())};
    if (objects.empty())
        return out;
    out.push_back(4);
    uint32_t offset = 1;
    const auto put = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    put(offset);
    for (const Bytes& o : objects)
        put(offset += uint32_t(o.size()));
    for (const Bytes& o : objects)
        out.insert(out.end(), o.begin(), o.end());
    return out;
}

// A bare CFF font assembled byte by byte, for cases fontTools would not write.
struct RawCff
{
    int nameCount = 1;
    Bytes topExtra;
    Bytes privateDict;
    std::vector<Bytes> charstrings{{14}};
    std::vector<Bytes> localSubrs;
    std::vector<Bytes> globalSubrs;
    int fdCount = 0; // CID-keyed when positive
    Bytes fdSelect;

    Bytes build() const
    {
        Bytes result;
        for (int pass = 0; pass < 2; ++pass) {
            const Bytes header{1, 0, 4, 4};
            const std::vector<Bytes> names(size_t(nameCount), Bytes{'F'});
            const Bytes nameIndex = index(names);
            const size_t topSize = index({topDict(0, 0, 0, 0, 0)}).size();
            const Bytes strings = index({}), globals = index(globalSubrs), charstringIndex = index(charstrings);
            const uint32_t charstringsAt = uint32_t(header.size() + nameIndex.size() + topSize + strings.size() +
                                                   globals.size());
            const Bytes priv = privateDict + (localSubrs.empty() ? Bytes{} : num(int32_t(privateDict.size() + 6)) +
                                                                                 Bytes{19});
            const uint32_t privateAt = charstringsAt + uint32_t(charstringIndex.size());
            const Bytes subrs = localSubrs.empty() ? Bytes{} : index(localSubrs);
            const uint32_t fdSelectAt = privateAt + uint32_t(priv.size() + subrs.size());
            std::vector<Bytes> fontDicts(size_t(fdCount), num(int32_t(priv.size())) + num(int32_t(privateAt)) + Bytes{18});
            const uint32_t fdArrayAt = fdSelectAt + uint32_t(fdSelect.size());
            const Bytes top = index({topDict(charstringsAt, uint32_t(priv.size()), privateAt, fdArrayAt, fdSelectAt)});
            result = header + nameIndex + top + strings + globals + charstringIndex + priv + subrs + fdSelect +
                     (fdCount ? index(fontDicts) : Bytes{});
        }
        return result;
    }

    Bytes topDict(uint32_t charstringsAt, uint32_t privateSize, uint32_t privateAt, uint32_t fdArrayAt,
                  uint32_t fdSelectAt) const
    {
        Bytes dict = topExtra;
        if (fdCount)
            dict = dict + num(0) + num(0) + num(0) + op12(30);
        dict = dict + num(int32_t(charstringsAt)) + Bytes{17};
        if (fdCount)
            return dict + num(int32_t(fdArrayAt)) + op12(36) + num(int32_t(fdSelectAt)) + op12(37);
        return dict + num(int32_t(privateSize)) + num(int32_t(privateAt)) + Bytes{18};
    }
};

class CffFontTest : public ::testing::Test
{
protected:
    ~CffFontTest() override
    {
        CffScaler::close(scaler);
        FontTable::release(table);
    }

    CffFont* open(const RawCff& raw)
    {
        bytes = raw.build();
        table = FontTable::createOverMemory(&allocator, &error, bytes.data(), uint32_t(bytes.size()));
        scaler = CffScaler::open(&allocator, &error, nullptr, table, 0);
        return scaler ? scaler->font : nullptr;
    }

    testing::CountingAllocator allocator;
    EngineError error = 0;
    Bytes bytes;
    FontTable* table = nullptr;
    CffScaler* scaler = nullptr;
};

TEST_F(CffFontTest, DictNumbersKeepTheirForm)
{
    RawCff raw;
    // FontMatrix 0.0001 0 0 0.0001 0 0: below the 16.16 precision, so pushed as 2.30 fractions.
    const Bytes tenThousandth{30, 0xa0, 0x00, 0x1f};
    raw.topExtra = tenThousandth + Bytes{139, 139} + tenThousandth + Bytes{139, 139} + op12(7);
    Bytes blues;
    for (int i = 0; i < 20; ++i)
        blues = blues + Bytes{uint8_t(139 + 10)};
    raw.privateDict = Bytes{28, 0xff, 0x38, 20} + Bytes{30, 0x1a, 0x5f, 21} + Bytes{30, 0xe2, 0xa2, 0x5f, 10} +
                      blues + Bytes{6} + Bytes{30, 0xe0, 0xa5, 0xff} + op12(9);
    CffFont* font = open(raw);
    ASSERT_TRUE(font) << error;
    const CffPrivate& p = font->privateValues;
    EXPECT_EQ(p.defaultWidthX, -200 * kFixedOne);
    EXPECT_EQ(p.nominalWidthX, 3 * kFixedOne / 2);
    EXPECT_EQ(p.stdHW, -9 * kFixedOne / 4);
    EXPECT_EQ(font->matrix.a, 107374);
    EXPECT_EQ(font->matrix.d, 107374);
    ASSERT_EQ(p.blueValueCount, 14);
    EXPECT_EQ(p.blueValues[0], 10 * kFixedOne);
    EXPECT_EQ(p.blueValues[13], 140 * kFixedOne);
    EXPECT_EQ(p.blueScale, 2597) << "a negative BlueScale keeps the default 0.039625";
}

TEST_F(CffFontTest, MalformedFontsAreRefused)
{
    struct Case
    {
        const char* name;
        RawCff raw;
    };
    std::vector<Case> cases(7);
    cases[0] = {"two fonts", {}};
    cases[0].raw.nameCount = 2;
    cases[1] = {"lenIV 0", {}};
    cases[1].raw.privateDict = Bytes{139} + op12(16);
    cases[2] = {"257 FDs", {}};
    cases[2].raw.fdCount = 257;
    cases[3] = {"Type 1 charstrings", {}};
    cases[3].raw.topExtra = Bytes{140} + op12(6);
    cases[4] = {"synthetic base", {}};
    cases[4].raw.topExtra = Bytes{139} + op12(20);
    cases[5] = {"reserved operator", {}};
    cases[5].raw.topExtra = Bytes{139, 22};
    cases[6] = {"real with two points", {}};
    cases[6].raw.privateDict = Bytes{30, 0x1a, 0xa5, 0xff, 20};
    for (const Case& c : cases) {
        error = 0;
        EXPECT_FALSE(open(c.raw)) << c.name;
        EXPECT_EQ(errorKind(error), ErrorKind::badFontData) << c.name;
        FontTable::release(table);
        table = nullptr;
    }
}

TEST_F(CffFontTest, CidFontLoadsItsOnlyFDOnce)
{
    RawCff raw;
    raw.fdCount = 1;
    raw.charstrings = {{14}, {14}, {14}};
    raw.privateDict = Bytes{139 + 40} + Bytes{20};
    raw.fdSelect = {3, 0, 1, 0, 0, 0, 0, 3}; // one range: glyphs 0..2 in FD 0
    CffFont* font = open(raw);
    ASSERT_TRUE(font) << error;
    EXPECT_TRUE(font->cidKeyed);
    EXPECT_TRUE(font->selectFD(2));
    EXPECT_EQ(font->privateValues.defaultWidthX, 40 * kFixedOne);
    EXPECT_FALSE(font->selectFD(0)) << "same FD: nothing to load";
    EXPECT_EQ(font->currentFD, 0);
    EXPECT_EQ(error, 0u);
}

// Runs one glyph of a raw font into an outline buffer at one pixel per unit.
class CharstringTest : public CffFontTest
{
protected:
    ~CharstringTest() override
    {
        builder.release();
        std::free(outline.buffer);
    }

    int32_t run(const RawCff& raw, uint32_t glyph = 0)
    {
        error = 0;
        CffScaler::close(scaler);
        scaler = nullptr;
        FontTable::release(table);
        if (!open(raw))
            return 0;
        scaler->glyphMatrix = {kFixedOne, 0, 0, kFixedOne, 0, 0};
        scaler->outer = {kFixedOne, 0, 0, kFixedOne, 0, 0};
        scaler->blues.build(&scaler->font->privateValues, nullptr, kFixedOne, 0, false);
        builder.release();
        builder.init(&allocator, &error);
        builder.begin(&outline, OutlineBuilder::kNatural);
        const OutlinePoint advance = CharstringInterpreter::runGlyph(scaler, &builder.sink, glyph, 0, 0);
        builder.finish(&output, &outline);
        return advance.x;
    }

    struct : OutputAllocator
    {
    } output{{[](OutputAllocator*, void* block, uint64_t size, const int32_t*) { return std::realloc(block, size); }}};
    OutlineBuilder builder{};
    GlyphOutline outline{};
};

TEST_F(CharstringTest, SubroutinesNestTenDeepAndUseTheBiasOfTheirCount)
{
    struct Case
    {
        uint32_t subrs;
        int32_t bias;
    };
    for (const Case c : {Case{1239, 107}, Case{1240, 1131}, Case{33900, 32768}}) {
        RawCff raw;
        raw.localSubrs.assign(c.subrs, Bytes{11});
        raw.localSubrs[0] = {139, 139, 21, 139 + 50, 139, 5, 11}; // 0 0 rmoveto 50 0 rlineto return
        const int32_t call = -c.bias;
        raw.charstrings = {Bytes{28, uint8_t(call >> 8), uint8_t(call), 10, 14}};
        run(raw);
        EXPECT_EQ(error, 0u) << c.subrs;
        EXPECT_EQ(outline.lineCount, 2) << c.subrs << ": the subroutine's line and the closing one";
    }
    EXPECT_EQ(CharstringInterpreter::subroutineBias(33899), 1131);

    for (uint32_t depth : {10u, 11u}) {
        RawCff raw;
        for (uint32_t i = 0; i + 1 < depth; ++i)
            raw.localSubrs.push_back({uint8_t(139 + int(i) + 1 - 107), 10, 11});
        raw.localSubrs.push_back({11});
        raw.charstrings = {{uint8_t(139 - 107), 10, 14}};
        run(raw);
        EXPECT_EQ(errorKind(error), depth == 10 ? ErrorKind::none : ErrorKind::limitExceeded) << depth;
    }
}

TEST_F(CharstringTest, OperatorEdgeCases)
{
    struct Case
    {
        const char* name;
        Bytes charstring;
        ErrorKind error;
        int32_t width; // pixels
    };
    const Case cases[] = {
        {"endchar with accent operands", {139, 139, 139, 139, 14}, ErrorKind::limitExceeded, 0},
        {"hstem width, later rmoveto", {139 + 7, 139, 139 + 10, 139 + 20, 139 + 10, 1, 139 + 9, 139, 139, 21, 14},
         ErrorKind::none, 7 + 5},
        {"and only clears", {139 + 1, 139 + 2, 139 + 3, 12, 3, 14}, ErrorKind::none, 5},
        {"return at depth 0", {11}, ErrorKind::limitExceeded, 0},
        {"subroutine outside its INDEX", {139, 10, 14}, ErrorKind::badFontData, 0},
        {"width on endchar", {139 + 3, 14}, ErrorKind::none, 8},
        {"no endchar", {139, 139, 21, 139 + 50, 139 + 50, 5}, ErrorKind::none, 5},
    };
    for (const Case& c : cases) {
        RawCff raw;
        raw.privateDict = Bytes{139 + 5, 20, 139 + 5, 21}; // defaultWidthX 5, nominalWidthX 5
        raw.charstrings = {c.charstring};
        const int32_t width = run(raw);
        EXPECT_EQ(errorKind(error), c.error) << c.name;
        if (c.error == ErrorKind::none) {
            EXPECT_EQ(width, c.width * kFixedOne) << c.name;
        }
    }
    // A charstring that stops without endchar is closed back to its start.
    const uint32_t* words = outline.buffer;
    ASSERT_EQ(outline.wordCount, 9u);
    EXPECT_EQ((std::vector<uint32_t>(words, words + 9)),
              (std::vector<uint32_t>{1, 0, 0, 2, uint32_t(50 * kFixedOne), uint32_t(50 * kFixedOne), 2, 0, 0}));
}

TEST_F(CharstringTest, HintMasksRefuseMoreThan96Stems)
{
    RawCff raw;
    Bytes stems;
    for (int i = 0; i < 24; ++i)
        stems = stems + Bytes{139 + 1, 139 + 1};
    // 48 hstems and 49 vstems in operator-sized groups of 24.
    raw.charstrings = {stems + Bytes{1} + stems + Bytes{1} + stems + Bytes{3} + stems + Bytes{3} +
                       Bytes{139 + 1, 139 + 1, 3, 19} + Bytes(13, 0xff) + Bytes{14}};
    run(raw);
    EXPECT_EQ(errorKind(error), ErrorKind::limitExceeded);
}

TEST_F(CharstringTest, AFontThatSpentItsTokenBudgetFailsLaterGlyphsAtOnce)
{
    // Subroutine k calls k + 1 six times: the nine-level tree runs far past the token budget.
    RawCff raw;
    for (int k = 0; k < 9; ++k) {
        Bytes calls;
        for (int i = 0; i < 6; ++i)
            calls = calls + Bytes{uint8_t(139 + k + 1 - 107), 10};
        raw.localSubrs.push_back(calls + Bytes{11});
    }
    raw.localSubrs.push_back({11});
    raw.charstrings = {{uint8_t(139 - 107), 10, 14}, {14}};
    run(raw);
    EXPECT_EQ(errorKind(error), ErrorKind::limitExceeded);
    error = 0;
    CharstringInterpreter::runGlyph(scaler, &builder.sink, 1, 0, 0);
    EXPECT_EQ(errorKind(error), ErrorKind::limitExceeded) << "a hostile font stalls one glyph, not every one";
}

TEST(CffHintingTest, BlueScaleFollowsTheTallestZoneAndBoostsSmallSizes)
{
    CffPrivate values{};
    values.blueScale = 2597;
    values.blueShift = 7 * kFixedOne;
    values.blueFuzz = kFixedOne;
    values.blueValueCount = 2;
    values.blueValues[0] = -40 * kFixedOne;
    values.blueValues[1] = 0;
    BlueZones zones;
    zones.build(&values, nullptr, 655, 0, false); // 0.01 pixel per unit
    EXPECT_EQ(zones.blueScale, 1638) << "1/40";
    EXPECT_TRUE(zones.suppressOvershoot);
    EXPECT_NEAR(zones.boost / double(kFixedOne), 0.36, 0.002);
    zones.build(&values, nullptr, 655, 0, true);
    EXPECT_EQ(zones.boost, 0) << "no boost while darkening";

    values.blueValues[0] = -20 * kFixedOne;
    zones.build(&values, nullptr, 655, 0, false);
    EXPECT_EQ(zones.blueScale, 2597);
}

TEST(CffHintingTest, ADarkenedCounterClockwiseSquareGrowsOneUnitEachWay)
{
    testing::CountingAllocator allocator;
    EngineError error = 0;
    CffScaler scaler{};
    scaler.allocator = &allocator;
    scaler.error = &error;
    scaler.glyphMatrix = {kFixedOne, 0, 0, kFixedOne, 0, 0};
    scaler.outer = scaler.glyphMatrix;
    scaler.darkeningActive = true;
    scaler.darkenX = scaler.darkenY = kFixedOne / 2;
    scaler.hstems.init(&allocator, &error, sizeof(StemHint));
    scaler.vstems.init(&allocator, &error, sizeof(StemHint));
    OutlineBuilder builder;
    builder.init(&allocator, &error);
    GlyphOutline outline{};
    builder.begin(&outline, OutlineBuilder::kNatural);
    HintMask mask{&error, false, false, 0, 0, {}};
    auto* path = new GlyphPath();
    path->init(&scaler, &builder.sink, &scaler.hstems, &scaler.vstems, &mask, 0, 0);
    const int32_t ten = 10 * kFixedOne;
    path->moveTo(0, 0);
    path->lineTo(ten, 0);
    path->lineTo(ten, ten);
    path->lineTo(0, ten);
    path->finish();
    delete path;
    struct : OutputAllocator
    {
    } output{{[](OutputAllocator*, void* block, uint64_t size, const int32_t*) { return std::realloc(block, size); }}};
    builder.finish(&output, &outline);
    EXPECT_EQ(error, 0u);
    const FixedBox& box = builder.sink.box;
    EXPECT_EQ((std::vector{box.xMin, box.yMin, box.xMax, box.yMax}),
              (std::vector{-kFixedOne / 2, 0, ten + kFixedOne / 2, ten + kFixedOne}));
    EXPECT_GT(builder.sink.winding.sum, 0) << "counter-clockwise";
    builder.release();
    scaler.hstems.release();
    scaler.vstems.release();
    std::free(outline.buffer);
}

} // namespace
} // namespace fonts
