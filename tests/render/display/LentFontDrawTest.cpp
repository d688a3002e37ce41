#include "DrawnStage.h"

#include "display/EditTextView.h"
#include "display/SCharacter.h"
#include "display/SObjectAuxiliaryData.h"
#include "text/field/EditTextRecord.h"
#include "text/field/EmbeddedFontDevice.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace displaytest {
namespace lent {
namespace {

// The digits of DejaVu Sans, embedded under the font's own name.
const std::string kDigitFont = R"(font digits version 3 name "DejaVu Sans"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "0123456789"
end
)";

// A field that names its font by class, so that the same record is drawn by whichever movie holds it.
std::string digitField(int32_t y)
{
    return R"(edittext field bounds 0 3000 0 700 fontclass "DejaVu Sans" height 480 color #000000ff outlines text "2027"
place field 1 at 600 )" + std::to_string(y) + "\n";
}

std::vector<uint8_t> movieBytes(const std::string& body)
{
    MovieWriter writer;
    auto compression = MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse("version 10\nstage 200 200\n" + body + "showframe\n", writer, compression, error))
        throw std::logic_error(error);
    return writer.build(compression);
}

display::SObject* editTextOf(display::SObject* node)
{
    for (display::SObject* child = node ? node->firstChild : nullptr; child; child = child->nextSibling) {
        if (child->character && child->character->kind == display::SCharacter::EditText)
            return child;
        if (display::SObject* found = editTextOf(child))
            return found;
    }
    return nullptr;
}

// The field of a placed edit text, drawn through its node by the movie's embedded fonts.
struct ShownField {
    text::RichEdit field;
    std::unique_ptr<text::FieldView> view;
    display::SObject* node;

    explicit ShownField(display::SObject* placed) : node(placed)
    {
        if (!node)
            throw std::logic_error("no field placed");
        text::readEditTextRecord(field, *node->character);
        view = std::make_unique<text::FieldView>(field, node->character->movie, nullptr, [] { return false; });
        node->makeAuxOwn().editText = view.get();
    }
    ~ShownField() { node->makeAuxOwn().editText = nullptr; }
    const display::SCharacter* font() const
    {
        return static_cast<const text::EmbeddedFontDevice*>(field.device())->currentFont();
    }
};

// A movie a script loader loaded beside the stage's own, its root on the stage's list at its level.
struct LoadedMovie {
    RecordingLoaderInfo loader;
    ScriptPlayer movie;

    LoadedMovie(TextStage& stage, int32_t level, const std::string& body) : movie(&stage.player)
    {
        movie.setDisplayList(&stage.list());
        movie.setLayer(level);
        movie.setLoadFlags(movie.loadFlags() | ScriptPlayer::ShownLikeRoot);
        movie.setLoaderInfo(&loader);
        deliver(movie, movieBytes(body));
    }
    // What the loader's unload does to the movie: it stays, its objects may live on.
    void unload() { movie.setLoaderInfo(nullptr); }
};

// The stage's pixels in rows [top, top + height), 200 a row.
std::vector<uint32_t> rows(TextStage& stage, int32_t top, int32_t height)
{
    std::vector<uint32_t> out;
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = 0; x < 200; ++x)
            out.push_back(stage.pixel(x, y));
    return out;
}

int32_t inked(const std::vector<uint32_t>& pixels)
{
    int32_t count = 0;
    for (uint32_t pixel : pixels)
        count += pixel != 0;
    return count;
}

// A stage whose movie and the movies loaded beside it are the player's chains: the stage's movie
// heads the levels when it takes part, the loaded ones follow as loader movies in the order given.
struct ChainedStage : TextStage {
    using TextStage::TextStage;
    ~ChainedStage() { chain(false, {}); }

    void chain(bool withOwnMovie, std::initializer_list<ScriptPlayer*> loaded)
    {
        for (ScriptPlayer* movie = player.loaderChain; movie;) {
            ScriptPlayer* next = movie->nextLevel;
            movie->nextLevel = nullptr;
            movie = next;
        }
        player.levelChain = withOwnMovie ? &movie : nullptr;
        player.loaderChain = nullptr;
        ScriptPlayer** tail = &player.loaderChain;
        for (ScriptPlayer* each : loaded) {
            *tail = each;
            tail = &each->nextLevel;
        }
    }
};

// The stage's movie shows the digits in its own field at y 50 px; a movie loaded after it shows the
// same field at y 100 px without holding the font.
TEST(LentFontDraw, ALoadedMoviesFieldDrawsTheDigitsOfTheStagesFontPixelForPixel)
{
    ChainedStage stage(kDigitFont + digitField(1000), false);
    LoadedMovie child(stage, 1, digitField(2000));
    stage.chain(true, {&child.movie});
    ShownField own(editTextOf(stage.movie.displayObject()));
    ShownField lent(editTextOf(child.movie.displayObject()));
    stage.draw();
    EXPECT_EQ(stage.player.badContent, 0);

    const std::vector<uint32_t> reference = rows(stage, 50, 40);
    EXPECT_GT(inked(reference), 100) << "the stage's own field shows its digits";
    EXPECT_EQ(rows(stage, 100, 40), reference);
    ASSERT_NE(lent.font(), nullptr);
    EXPECT_EQ(lent.font()->movie, &stage.movie);
    EXPECT_EQ(lent.field.line(0).width, own.field.line(0).width);
}

// The name a movie exports its font under finds the font as its own name does.
TEST(LentFontDraw, AFieldFindsAFontByTheNameItsMovieExportsItUnder)
{
    ChainedStage stage(kDigitFont + R"(export digits "Digits"
edittext byName bounds 0 3000 0 700 fontclass "DejaVu Sans" height 480 color #000000ff outlines text "2027"
edittext byExport bounds 0 3000 0 700 fontclass "Digits" height 480 color #000000ff outlines text "2027"
place byName 1 at 600 1000
place byExport 2 at 600 2000
)", false);
    stage.chain(true, {});
    display::SObject* byName = editTextOf(stage.movie.displayObject());
    ASSERT_NE(byName, nullptr);
    ShownField named(byName);
    ShownField exported(byName->nextSibling);
    stage.draw();
    ASSERT_NE(exported.font(), nullptr);
    EXPECT_EQ(exported.font(), named.font());
    EXPECT_GT(inked(rows(stage, 50, 40)), 100);
    EXPECT_EQ(rows(stage, 100, 40), rows(stage, 50, 40));
}

TEST(LentFontDraw, AMoviesOwnFontOfTheNameWinsOverTheStages)
{
    ChainedStage stage(kDigitFont + digitField(1000), false);
    // The serif digits, under the same name and style, in the loaded movie itself.
    LoadedMovie child(stage, 1, R"(font serif version 3 name "DejaVu Sans"
  outlines /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "0123456789"
end
)" + digitField(2000));
    stage.chain(true, {&child.movie});
    ShownField own(editTextOf(stage.movie.displayObject()));
    ShownField lent(editTextOf(child.movie.displayObject()));
    stage.draw();
    ASSERT_NE(lent.font(), nullptr);
    EXPECT_EQ(lent.font()->movie, &child.movie);
    const std::vector<uint32_t> serif = rows(stage, 100, 40);
    EXPECT_GT(inked(serif), 100);
    EXPECT_NE(serif, rows(stage, 50, 40));
}

// A one-glyph DefineFont2 whose code table offset, the last entry of its offset table, lies past the tag.
const char* const kMalformedFont =
    "tag 48 09 00 80 01 0b 44 65 6a 61 56 75 20 53 61 6e 73 01 00 04 00 ff 7f 10 00 32 00 00 00 00 00 00 00 02 00 00 00\n";

TEST(LentFontDraw, AMalformedCodeTableInTheLendingMovieIsBadContentAndDrawsNothing)
{
    ChainedStage stage("", false);
    LoadedMovie lender(stage, 2, kMalformedFont);
    ASSERT_NE(lender.movie.findFont("DejaVu Sans", 0, false, false), nullptr) << "the name is held before the glyphs are read";
    // Reading the tag found it malformed already, which stops the player's loading.
    stage.player.fatal = false;
    LoadedMovie child(stage, 1, digitField(2000));
    stage.chain(false, {&lender.movie, &child.movie});
    ShownField lent(editTextOf(child.movie.displayObject()));
    const int32_t reportedBefore = stage.player.badContent;
    stage.draw();
    EXPECT_GT(stage.player.badContent, reportedBefore);
    EXPECT_EQ(inked(rows(stage, 100, 40)), 0);
}

// The movie lending the font is unloaded by its loader, then leaves the chain and is freed; the
// loaded movie's field, drawn again after each, shows no glyph of it and reads nothing of the freed
// movie.
TEST(LentFontDraw, AFieldDrawnAfterItsLenderWentShowsNoneOfItsGlyphs)
{
    ChainedStage stage("", false);
    auto lender = std::make_unique<LoadedMovie>(stage, 2, kDigitFont);
    LoadedMovie child(stage, 1, digitField(2000));
    stage.chain(false, {&lender->movie, &child.movie});
    ShownField lent(editTextOf(child.movie.displayObject()));
    const auto redraw = [&] {
        // Drawn again from nothing: the stage keeps no background to paint first.
        stage.rasterizer.surface.fill(0);
        lent.node->modified(display::SObject::Changed);
        stage.list().renderRoot()->invalidateRect(stage.list().renderRoot()->stageRect, true);
        stage.draw();
        return inked(rows(stage, 100, 40));
    };
    EXPECT_GT(redraw(), 100);
    ASSERT_NE(lent.font(), nullptr);
    EXPECT_EQ(lent.font()->movie, &lender->movie);

    lender->unload();
    EXPECT_EQ(redraw(), 0) << "unloaded, still in the chain";
    EXPECT_EQ(lent.font(), nullptr);

    stage.chain(false, {&child.movie});
    lender.reset();
    EXPECT_EQ(redraw(), 0) << "gone";
    EXPECT_EQ(lent.font(), nullptr);
}

} // namespace
} // namespace lent
} // namespace displaytest
