#include "FieldFixtures.h"
#include "text/device/ECharFormat.h"
#include "text/field/RichEdit.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace text {
namespace {

using testing::makeField;

// 64 px wide: 1200 twips inside the gutters, ten 12-point characters.
constexpr int32_t kTenChars = 64;
// 40 px high: three 12-point lines inside the gutters.
constexpr int32_t kThreeLines = 40;

std::vector<std::u16string> lineTexts(RichEdit& field)
{
    std::vector<std::u16string> texts;
    for (int32_t i = 0; i < field.lineCount(); ++i)
        texts.push_back(field.textRange(field.line(i).start, field.line(i).start + field.line(i).length));
    return texts;
}

TEST(RichEditTest, PlainTextReadsEveryLineBreakAsOneCarriageReturn)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    EXPECT_TRUE(field->setText("a\r\nb\nc\rd", false));
    EXPECT_EQ(field->text(), u"a\rb\rc\rd");
    EXPECT_EQ(field->lineCount(), 4);
    EXPECT_FALSE(field->setText("a\nb\r\nc\rd", false));
    EXPECT_TRUE(field->setText("", false));
    EXPECT_EQ(field->lineCount(), 1);
    EXPECT_EQ(field->line(0).height(), 240);
    // Malformed UTF-8 reads as replacement characters, never as a failure.
    field->setText("x\xff\xc3", false);
    EXPECT_EQ(field->text(), u"x\uFFFD\uFFFD");
}

TEST(RichEditTest, WrappingBreaksAfterSpacesAndSplitsWordsWiderThanTheLine)
{
    auto field = makeField(kTenChars, kThreeLines, true);
    field->setText("aaa bbb ccc dddd\rabcdefghijklmnop", false);
    EXPECT_EQ(lineTexts(*field),
              (std::vector<std::u16string>{u"aaa bbb ", u"ccc dddd\r", u"abcdefghij", u"klmnop"}));
    EXPECT_EQ(field->line(0).width, 7 * 120); // trailing space not counted
    EXPECT_EQ(field->textWidth(), 10 * 120);
    EXPECT_EQ(field->textHeight(), 4 * 240);
    EXPECT_EQ(field->maxScrollH(), 0);

    field->setFlag(RichEdit::kWordWrap, false);
    EXPECT_EQ(field->lineCount(), 2);
    EXPECT_EQ(field->textWidth(), 16 * 120);
    EXPECT_EQ(field->maxScrollH(), 6 * 120);
    field->setScrollH(99999);
    EXPECT_EQ(field->scrollH(), 6 * 120);
}

// A device that rounds each run it measures to the nearest point, so that words measured one by
// one add up to more or less than their line measured whole: every line still holds as many words
// as fit when measured whole, and no more.
TEST(RichEditTest, WrappedLinesHoldTheWordsThatFitMeasuredWhole)
{
    auto field = makeField(kTenChars, kThreeLines, true);
    const auto whole = [](int32_t count) { return (count * 20 + 3) / 6; }; // count × 10/3, rounded
    static_cast<testing::HalfEmDevice*>(field->device())->runWidth = [&](int32_t count, int32_t) { return whole(count); };
    field->setText("a bb a bb bb a a bb a a a bb bb bb a a bb a bb a a a a bb", false);
    const int32_t available = kTenChars * 20 - 2 * RichEdit::kGutter;
    const std::vector<std::u16string> lines = lineTexts(*field);
    ASSERT_GT(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        const size_t shown = line.find_last_not_of(u' ') + 1;
        EXPECT_LE(whole(int32_t(shown)) * 20, available) << i;
        if (i + 1 < lines.size()) {
            const size_t nextWord = lines[i + 1].find(u' ');
            EXPECT_GT(whole(int32_t(line.size() + nextWord)) * 20, available) << i;
        }
    }
}

TEST(RichEditTest, ScrollPositionsClampToTheLinesThatFit)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("1\r2\r3\r4\r5\r6\r7\r8\r9\r10", false);
    EXPECT_EQ(field->maxScrollV(), 8);
    for (auto [asked, expected] : {std::pair{0, 1}, {-3, 1}, {999, 8}, {4, 4}}) {
        field->setScrollV(asked);
        EXPECT_EQ(field->scrollV(), expected) << asked;
    }
    EXPECT_EQ(field->bottomScrollV(), 6);
    field->scrollByLines(-2);
    EXPECT_EQ(field->scrollV(), 2);
    field->scrollByLines(20);
    EXPECT_EQ(field->scrollV(), 8);
    // Fewer lines after a change pull the scroll position back.
    field->setText("1\r2\r3\r4", false);
    EXPECT_EQ(field->scrollV(), 2);
}

TEST(RichEditTest, TabsMarginsAndAlignmentPlaceTheLine)
{
    auto field = makeField(kTenChars * 2, kThreeLines, false);
    field->setText("a\tb", false);
    EXPECT_EQ(field->line(0).width, 720 + 120);
    EParaFormat para;
    const int32_t stops[] = {200};
    para.tabStops.set(stops, 1);
    para.align = EParaFormat::kRight;
    para.rightMargin = 100;
    field->setParaFormat(0, 0, para);
    EXPECT_EQ(field->line(0).width, 200 + 120);
    const int32_t inner = kTenChars * 2 * 20 - 2 * RichEdit::kGutter;
    EXPECT_EQ(field->line(0).x, RichEdit::kGutter + inner - 100 - 320);
    para.align = EParaFormat::kLeft;
    para.leftMargin = 60;
    para.indent = 40;
    field->setParaFormat(0, 3, para);
    EXPECT_EQ(field->line(0).x, RichEdit::kGutter + 100);
}

TEST(RichEditTest, LeadingAddsBetweenLinesButNotBelowTheLast)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    EParaFormat para;
    para.leading = 100;
    field->setDefaultParaFormat(para);
    field->setText("a\rb", false);
    EXPECT_EQ(field->line(1).y - field->line(0).y, 340);
    EXPECT_EQ(field->textHeight(), 240 + 100 + 240);
}

TEST(RichEditTest, AutoSizeFitsTheBoundsAroundTheText)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setBounds({1000, 3000, 0, 800});
    field->setText("abcd\rab", false);
    field->setAutoSize(RichEdit::kAutoSizeLeft);
    field->update();
    EXPECT_EQ(field->bounds().xmin, 1000);
    EXPECT_EQ(field->bounds().xmax, 1000 + 480 + 80);
    EXPECT_EQ(field->bounds().ymax, 480 + 80);
    const int32_t passes = field->layoutCount();
    field->setAutoSize(RichEdit::kAutoSizeLeft);
    field->update();
    EXPECT_EQ(field->layoutCount(), passes);

    field->setAutoSize(RichEdit::kAutoSizeRight);
    field->setText("abcdef", false);
    field->update();
    EXPECT_EQ(field->bounds().xmax, 1560);
    EXPECT_EQ(field->bounds().xmin, 1560 - 720 - 80);
}

TEST(RichEditTest, SelectionClampsAndRemembersTheLastNonEmptyOne)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("hello", false);
    field->setSelection(4, 1);
    EXPECT_EQ(field->selectionBegin(), 1);
    EXPECT_EQ(field->selectionEnd(), 4);
    field->setSelection(-5, 99);
    EXPECT_EQ(field->selectionBegin(), 0);
    EXPECT_EQ(field->selectionEnd(), 5);
    field->setSelection(2, 2);
    EXPECT_EQ(field->rememberedBegin(), 0);
    EXPECT_EQ(field->rememberedEnd(), 5);
    field->setText("hi", false);
    EXPECT_EQ(field->rememberedEnd(), 2);
    EXPECT_EQ(field->selectionBegin(), 2);
}

TEST(RichEditTest, ReplacingTextKeepsTheFormatOfItsPosition)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("abcdef", false);
    ECharFormat bold = field->defaultCharFormat();
    bold.flags |= ECharFormat::kBold;
    field->setCharFormat(2, 4, bold);
    field->replaceText(3, 5, u"XY");
    EXPECT_EQ(field->text(), u"abcXYf");
    const auto runs = field->textRuns(0, field->length());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].begin, 2);
    EXPECT_EQ(runs[1].end, 5);
    EXPECT_TRUE(field->charFormat(runs[1].format).flags & ECharFormat::kBold);
    EXPECT_EQ(field->selectionBegin(), 5);
    // Positions past the end clamp; an inverted range inserts at its start.
    field->replaceText(99, 120, u"!");
    field->replaceText(2, 1, u"-");
    EXPECT_EQ(field->text(), u"ab-cXYf!");
}

TEST(RichEditTest, AcceptsCharactersFollowsTheRestrictSet)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    const char16_t letters[] = u"aZ\n\r";
    EXPECT_TRUE(field->acceptsCharacters(u"1", 1, true)); // no restrict
    struct Case
    {
        std::u16string set;
        std::u16string typed;
        bool check;
        bool accepted;
    } cases[] = {
        {u"a-z", u"abc", true, true},     {u"a-z", u"ABC", true, true},  {u"a-z", u"a1", true, false},
        {u"a-z", u"a1", false, true},     {u"a-z", u"", true, true},     {u"a-z", u"\r\n", true, true},
        {u"^0-9", u"x", true, true},      {u"^0-9", u"5", true, false},  {u"A-Z^Q", u"q", true, false},
        {u"\\-\\^", u"-^", true, true},   {u"0-9", u"-", true, false},   {u"\u00e9", u"\u00c9", true, false},
    };
    for (const Case& test : cases) {
        field->setRestrict(&test.set);
        EXPECT_EQ(field->acceptsCharacters(test.typed.data(), int32_t(test.typed.size()), test.check), test.accepted)
            << std::string(test.set.begin(), test.set.end());
    }
    field->setRestrict(nullptr);
    EXPECT_TRUE(field->acceptsCharacters(letters, 4, true));
}

TEST(RichEditTest, TypedTextHonoursRestrictMaxCharsAndSingleLine)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    const std::u16string digits = u"0-9";
    field->setRestrict(&digits);
    field->setMaxChars(4);
    EXPECT_TRUE(field->typeText(u"1a2\r3"));
    EXPECT_EQ(field->text(), u"123");
    EXPECT_TRUE(field->typeText(u"456"));
    EXPECT_EQ(field->text(), u"1234");
    EXPECT_FALSE(field->typeText(u"7"));
    field->setSelection(0, 2);
    EXPECT_TRUE(field->typeText(u"9"));
    EXPECT_EQ(field->text(), u"934");
    field->setFlag(RichEdit::kMultiline, true);
    field->setRestrict(nullptr);
    EXPECT_TRUE(field->typeText(u"\n"));
    EXPECT_EQ(field->text(), u"9\r34");
}

TEST(RichEditTest, CharIndexAtPointFindsTheCharacterUnderIt)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("abc\rdef", false);
    EXPECT_EQ(field->charIndexAtPoint(RichEdit::kGutter + 130, RichEdit::kGutter + 10), 1);
    EXPECT_EQ(field->charIndexAtPoint(RichEdit::kGutter + 10, RichEdit::kGutter + 250), 4);
    EXPECT_EQ(field->charIndexAtPoint(RichEdit::kGutter + 500, RichEdit::kGutter + 10), -1);
    EXPECT_EQ(field->charIndexAtPoint(RichEdit::kGutter, 5000), -1);
    // The nearest character: beyond a line's end its last one, below the text on the last line.
    EXPECT_EQ(field->charIndexNearestPoint(RichEdit::kGutter + 500, RichEdit::kGutter + 10), 2);
    EXPECT_EQ(field->charIndexNearestPoint(RichEdit::kGutter + 130, 5000), 5);
    EXPECT_EQ(field->charIndexNearestPoint(-100, RichEdit::kGutter + 10), 0);
    EXPECT_EQ(field->lineIndexOfChar(3), 0);
    EXPECT_EQ(field->lineIndexOfChar(4), 1);
    EXPECT_EQ(field->firstCharInParagraph(6), 4);
    EXPECT_EQ(field->paragraphLength(1), 4);
    EXPECT_EQ(field->paragraphLength(5), 3);
}

TEST(RichEditTest, PasswordFieldsMeasureTheMask)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("secret", false);
    field->setFlag(RichEdit::kPassword, true);
    EXPECT_EQ(field->line(0).width, 6 * 120);
    EXPECT_EQ(field->text(), u"secret");
}

// Twips of the x of a point a little into character i of the first line (120 twips each).
constexpr int32_t intoChar(int32_t i)
{
    return RichEdit::kGutter + i * 120 + 10;
}
constexpr int32_t kFirstLine = RichEdit::kGutter + 10;
constexpr int32_t kSecondLine = RichEdit::kGutter + 250;

// A press puts the caret on the nearer side of the character under it; a drag selects from there
// either way; beyond a line's end the caret stands before its line break.
TEST(RichEditTest, APressPlacesTheCaretAndADragSelectsFromIt)
{
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setText("abcdef\rgh", false);
    EXPECT_FALSE(field->trackPointerSelection(intoChar(0), kFirstLine, true)) << "the caret was at 0 already";
    EXPECT_TRUE(field->trackPointerSelection(intoChar(2) + 80, kFirstLine, true));
    EXPECT_EQ(field->selectionBegin(), 3) << "past the middle of c";
    EXPECT_EQ(field->selectionEnd(), 3);
    EXPECT_TRUE(field->trackPointerSelection(intoChar(5), kFirstLine, false));
    EXPECT_EQ(field->selectionBegin(), 3);
    EXPECT_EQ(field->selectionEnd(), 5);
    EXPECT_TRUE(field->trackPointerSelection(intoChar(0), kFirstLine, false));
    EXPECT_EQ(field->selectionBegin(), 0) << "dragging back selects before the anchor";
    EXPECT_EQ(field->selectionEnd(), 3);
    EXPECT_FALSE(field->trackPointerSelection(intoChar(0), kFirstLine, false));
    EXPECT_TRUE(field->trackPointerSelection(intoChar(9), kFirstLine, true));
    EXPECT_EQ(field->selectionBegin(), 6) << "before the line break";
    EXPECT_EQ(field->caretIndexAtPoint(intoChar(9), kSecondLine), 9);
    EXPECT_EQ(field->caretIndexAtPoint(intoChar(1), RichEdit::kGutter + 220), 1) << "the first line reaches down to 280 twips";
    EXPECT_EQ(field->caretIndexAtPoint(intoChar(1), 5000), 8) << "below the text: the last line";
    auto empty = makeField(kTenChars, kThreeLines, false);
    EXPECT_EQ(empty->caretIndexAtPoint(intoChar(3), kFirstLine), 0);
    display::SRECT caret;
    ASSERT_TRUE(field->caretBounds(caret));
    EXPECT_EQ(caret.xmin, RichEdit::kGutter + 6 * 120);
    EXPECT_EQ(caret.ymin, RichEdit::kGutter);
    EXPECT_EQ(caret.ymax, RichEdit::kGutter + 240);
}

TEST(RichEditTest, ADoubleClickSelectsTheWordTheSpacesOrTheMarkUnderIt)
{
    auto field = makeField(kTenChars * 2, kThreeLines, false);
    field->setText("ab_1,  cd", false);
    struct Case
    {
        int32_t at;
        int32_t begin, end;
    };
    for (const Case& c : {Case {1, 0, 4}, Case {4, 4, 5}, Case {5, 5, 7}, Case {8, 7, 9}}) {
        EXPECT_TRUE(field->selectWordAtPoint(intoChar(c.at), kFirstLine));
        EXPECT_EQ(field->selectionBegin(), c.begin) << "at " << c.at;
        EXPECT_EQ(field->selectionEnd(), c.end) << "at " << c.at;
    }
    EXPECT_FALSE(makeField(kTenChars, kThreeLines, false)->selectWordAtPoint(intoChar(0), kFirstLine));
}

TEST(RichEditTest, TheLinkUnderThePointIsItsCharactersLink)
{
    auto field = makeField(kTenChars * 2, kThreeLines, false);
    field->setText("ab", false);
    EXPECT_FALSE(field->hasLinks());
    field->setText("<a href='event:open' target='_self'>go</a> on", true);
    EXPECT_TRUE(field->hasLinks());
    std::string url, target;
    ASSERT_TRUE(field->linkAtPoint(intoChar(1), kFirstLine, url, target));
    EXPECT_EQ(url, "event:open");
    EXPECT_EQ(target, "_self");
    EXPECT_FALSE(field->linkAtPoint(intoChar(3), kFirstLine, url, target)) << "plain text after the link";
    EXPECT_FALSE(field->linkAtPoint(intoChar(1), kSecondLine, url, target)) << "below the text";
}

// The keys of the keyboard: characters typed at the caret, deletion on either side or of the
// selection, the caret moved (Shift extending the selection), Enter a line break only where
// the field has lines; a dynamic field takes none of them.
TEST(RichEditTest, KeysTypeDeleteAndMoveTheCaret)
{
    enum : int32_t { Left = 1, Right = 2, Home = 3, End = 4, Delete = 6, Backspace = 8, Enter = 13 };
    struct Step
    {
        int32_t key;
        bool special, shift;
        bool taken;
        const char16_t* text;
        int32_t begin, end;
    };
    const Step steps[] = {
        {'x', false, false, true, u"abxcd", 3, 3},
        {Backspace, true, false, true, u"abcd", 2, 2},
        {Delete, true, false, true, u"abd", 2, 2},
        {Left, true, true, true, u"abd", 1, 2},
        {Left, true, true, true, u"abd", 0, 2},
        {Right, true, false, true, u"abd", 2, 2},
        {Home, true, false, true, u"abd", 0, 0},
        {End, true, true, true, u"abd", 0, 3},
        {Backspace, true, false, true, u"", 0, 0},
        {Backspace, true, false, false, u"", 0, 0},
        {Enter, true, false, false, u"", 0, 0},
        {32, true, false, true, u" ", 1, 1},
    };
    auto field = makeField(kTenChars, kThreeLines, false);
    field->setFlag(RichEdit::kReadOnly, false);
    field->setText("abcd", false);
    field->setSelection(2, 2);
    int32_t index = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(field->keyInput(step.key, step.special, step.shift), step.taken) << "step " << index;
        EXPECT_EQ(field->text(), step.text) << "step " << index;
        EXPECT_EQ(field->selectionBegin(), step.begin) << "step " << index;
        EXPECT_EQ(field->selectionEnd(), step.end) << "step " << index;
        ++index;
    }
    field->setFlag(RichEdit::kMultiline, true);
    EXPECT_TRUE(field->keyInput(Enter, true, false));
    EXPECT_EQ(field->text(), u" \r");
    field->setFlag(RichEdit::kReadOnly, true);
    EXPECT_FALSE(field->keyInput('y', false, false));
    EXPECT_FALSE(field->keyInput(Backspace, true, false));
    EXPECT_EQ(field->text(), u" \r");
}

} // namespace
} // namespace text
