#include "FontFaceFixture.h"

#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/GlyphScaler.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fonts {
namespace {

// One outline element with its points in pixels.
struct PathElement
{
    char operation;
    std::vector<double> coordinates;
};

using Path = std::vector<PathElement>;

int recordMove(const FT_Vector* to, void* user)
{
    static_cast<Path*>(user)->push_back({'M', {to->x / 64.0, to->y / 64.0}});
    return 0;
}

int recordLine(const FT_Vector* to, void* user)
{
    static_cast<Path*>(user)->push_back({'L', {to->x / 64.0, to->y / 64.0}});
    return 0;
}

int recordConic(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<Path*>(user)->push_back({'Q', {control->x / 64.0, control->y / 64.0, to->x / 64.0, to->y / 64.0}});
    return 0;
}

int recordCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    static_cast<Path*>(user)->push_back(
        {'C', {c1->x / 64.0, c1->y / 64.0, c2->x / 64.0, c2->y / 64.0, to->x / 64.0, to->y / 64.0}});
    return 0;
}

// Drops lines that go nowhere: the two engines differ only in whether they write them.
Path withoutEmptyLines(const Path& path)
{
    Path out;
    double x = 0, y = 0;
    for (const PathElement& e : path) {
        const size_t n = e.coordinates.size();
        if (e.operation == 'L' && e.coordinates[0] == x && e.coordinates[1] == y)
            continue;
        x = e.coordinates[n - 2];
        y = e.coordinates[n - 1];
        out.push_back(e);
    }
    return out;
}

using CffFreeTypeAgreementTest = testing::FontFaceFixture;

TEST_F(CffFreeTypeAgreementTest, UnhintedOutlinesAndAdvancesAgreeWithFreeType)
{
    const std::string directory = "/usr/share/fonts/opentype/urw-base35/";
    const char* files[] = {"NimbusSans-Regular.otf", "NimbusRoman-Italic.otf", "C059-Bold.otf",
                           "URWBookman-Light.otf", "Z003-MediumItalic.otf"};
    if (!std::filesystem::exists(directory + files[0]))
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    const FT_Outline_Funcs funcs{recordMove, recordLine, recordConic, recordCubic, 0, 0};
    struct GrowOutput : OutputAllocator
    {
        GrowOutput()
        {
            reallocate = [](OutputAllocator*, void* block, uint64_t size, const int32_t*) {
                return std::realloc(block, size);
            };
        }
    } output;
    GlyphOutline outline{};
    // 1000-unit fonts at 250 ppem: 0.25 pixel per unit is exact in both engines' 16.16 scales.
    constexpr int32_t kPpem = 250;
    for (const char* file : files) {
        const std::string path = directory + file;
        FontFace* face = openBytes(testing::readFile(path));
        ASSERT_TRUE(face) << file;
        GlyphScaler* scaler = GlyphScaler::create(&allocator, &error, face, &output, 1, 0);
        ASSERT_TRUE(scaler) << file << " " << error;
        scaler->setOutlineType(&error, 2);
        FT_Face ftFace;
        ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &ftFace), 0);
        FT_Set_Char_Size(ftFace, 0, kPpem * 64, 72, 72);
        const uint32_t glyphs = std::min<uint32_t>(scaler->glyphCount(), 400);
        int mismatches = 0;
        for (uint32_t gid = 0; gid < glyphs && mismatches < 5; ++gid) {
            ASSERT_EQ(FT_Load_Glyph(ftFace, gid, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            Path expected;
            FT_Outline_Decompose(&ftFace->glyph->outline, &funcs, &expected);
            scaler->getOutline(&error, gid, {kPpem << 16, 0, 0, kPpem << 16, 0, 0}, &outline);
            ASSERT_EQ(error, 0u) << file << " glyph " << gid;
            Path got;
            for (uint64_t i = 0; i < outline.wordCount;) {
                const uint32_t op = outline.buffer[i++];
                PathElement e{op == 1 ? 'M' : op == 2 ? 'L' : 'C', {}};
                for (int p = 0; p < (op == 4 ? 6 : 2); ++p)
                    e.coordinates.push_back(int32_t(outline.buffer[i++]) / 65536.0);
                got.push_back(e);
            }
            got = withoutEmptyLines(got);
            expected = withoutEmptyLines(expected);
            bool same = got.size() == expected.size();
            for (size_t e = 0; same && e < got.size(); ++e) {
                same = got[e].operation == expected[e].operation;
                for (size_t c = 0; same && c < got[e].coordinates.size(); ++c)
                    same = std::fabs(got[e].coordinates[c] - expected[e].coordinates[c]) <= 1.0 / 64;
            }
            EXPECT_TRUE(same) << file << " glyph " << gid << ": " << got.size() << " elements, FreeType "
                              << expected.size();
            EXPECT_NEAR(outline.advanceX / 65536.0, ftFace->glyph->linearHoriAdvance / 65536.0, 1.0 / 64)
                << file << " glyph " << gid;
            mismatches += same ? 0 : 1;
        }
        FT_Done_Face(ftFace);
        GlyphScaler::destroy(scaler);
    }
    std::free(outline.buffer);
    FT_Done_FreeType(library);
}

} // namespace
} // namespace fonts
