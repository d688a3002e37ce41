#include "display/FontCharacter.h"
#include "display/SCharacter.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace display;

// A face of the font engine with a code map and one outline per glyph.
class RecordingFace : public FontFace {
public:
    std::map<uint32_t, uint16_t> glyphs;
    std::vector<OutlineCommand> triangle;
    std::vector<int32_t> lastMatrix;
    bool fails = false;

    bool glyphForCode(uint32_t code, uint16_t& glyph) override
    {
        auto found = glyphs.find(code);
        glyph = found == glyphs.end() ? 0 : found->second;
        return !fails;
    }
    bool outline(uint16_t, const int32_t matrix[4], std::vector<OutlineCommand>& out) override
    {
        lastMatrix.assign(matrix, matrix + 4);
        out = triangle;
        return !fails;
    }
};

OutlineCommand command(OutlineCommand::Kind kind, int32_t x, int32_t y)
{
    OutlineCommand c;
    c.kind = kind;
    c.point = {x << 16, y << 16};
    return c;
}

TEST(FontCharacter, GlyphLookup)
{
    SCharacter font(nullptr, 1, SCharacter::Font);
    RecordingFace face;
    face.glyphs = {{'A', 36}, {'B', 0}};
    FontCharacter bound(font, &face);
    EXPECT_EQ(bound.glyphIndex('A'), 36);
    EXPECT_EQ(bound.glyphIndex('B'), FontCharacter::noGlyph);
    EXPECT_EQ(bound.glyphIndex('C'), FontCharacter::noGlyph);
    face.fails = true;
    EXPECT_EQ(bound.glyphIndex('A'), FontCharacter::noGlyph);
    EXPECT_EQ(FontCharacter(font, nullptr).glyphIndex('A'), FontCharacter::noGlyph);
}

TEST(FontCharacter, ClosedTriangleOutline)
{
    SCharacter font(nullptr, 1, SCharacter::Font);
    RecordingFace face;
    face.triangle = {command(OutlineCommand::Move, 0, 0), command(OutlineCommand::Line, 10, 0),
                     command(OutlineCommand::Line, 0, 10), command(OutlineCommand::Line, 0, 0)};
    FontCharacter bound(font, &face);
    ASSERT_TRUE(bound.loadGlyphOutline(5, MATRIX::scaleFixed(0x20000, 0x10000)));
    EXPECT_EQ(face.lastMatrix, (std::vector<int32_t> {0x20000, 0, 0, -0x10000}));
    std::vector<int> results;
    CurveSegment segment;
    int result;
    do {
        result = bound.nextOutlineSegment(nullptr, segment);
        results.push_back(result);
        if (results.size() == 2) {
            EXPECT_EQ(segment.anchor2, (SPOINT {200, 0}));
            EXPECT_EQ(segment.control, (SPOINT {100, 0}));
        }
    } while (result != FontCharacter::End && results.size() < 10);
    EXPECT_EQ(results, (std::vector<int> {1, 0, 0, 0, 128}));
}

} // namespace
