#include "FieldFixtures.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"
#include "text/field/RichEdit.h"
#include "text/field/StyleSheetImpl.h"

#include <gtest/gtest.h>
#include <string>

namespace text {
namespace {

using testing::makeField;

std::string faceOf(const ECharFormat& format)
{
    const char* name = format.font->name().text();
    return name ? name : "";
}

// Text, run boundaries, character formats and paragraph formats all equal.
void expectSameContent(RichEdit& a, RichEdit& b)
{
    ASSERT_EQ(a.text(), b.text());
    const auto runsA = a.textRuns(0, a.length());
    const auto runsB = b.textRuns(0, b.length());
    ASSERT_EQ(runsA.size(), runsB.size());
    for (size_t i = 0; i < runsA.size(); ++i) {
        EXPECT_EQ(runsA[i].begin, runsB[i].begin);
        EXPECT_EQ(runsA[i].end, runsB[i].end);
        const ECharFormat& fa = a.charFormat(runsA[i].format);
        const ECharFormat& fb = b.charFormat(runsB[i].format);
        EXPECT_TRUE(fa == fb) << "run " << i;
        EXPECT_TRUE(fa.target.equals(fb.target)) << "run " << i;
    }
    for (int32_t i = 0; i <= a.length(); ++i)
        EXPECT_TRUE(a.paraFormatAt(i) == b.paraFormatAt(i)) << "position " << i;
}

TEST(HtmlTextTest, TagsSetCharacterAndParagraphFormats)
{
    auto field = makeField(200, 100, true);
    field->setText("<p align='center'><font face=\"Arial\" size=\"20\" color=\"#ff0000\">Hi <b>there</b></font></p>"
                   "<P>x&amp;y&lt;&#65;&#x42;&bogus;</P>",
                   true);
    EXPECT_EQ(field->text(), u"Hi there\rx&y<AB&bogus;");
    const auto runs = field->textRuns(0, field->length());
    ASSERT_EQ(runs.size(), 3u);
    const ECharFormat& hi = field->charFormat(runs[0].format);
    EXPECT_EQ(faceOf(hi), "Arial");
    EXPECT_EQ(hi.size, -400);
    EXPECT_EQ(hi.color, 0xffff0000);
    EXPECT_EQ(runs[1].begin, 3);
    EXPECT_TRUE(field->charFormat(runs[1].format).flags & ECharFormat::kBold);
    // The break takes the format of the paragraph it ends.
    EXPECT_EQ(runs[1].end, 9);
    EXPECT_EQ(field->paraFormatAt(0).align, EParaFormat::kCenter);
    EXPECT_EQ(field->paraFormatAt(10).align, EParaFormat::kLeft);
    EXPECT_EQ(field->charFormat(runs[2].format).size, -240);
}

TEST(HtmlTextTest, BreaksListsAndTextFormatBlocks)
{
    auto field = makeField(200, 100, true);
    field->setText("a<br>b<li>one</li><li>two</li><textformat leftmargin='5' indent='-2' leading='3' "
                   "tabstops='10,20'><p>t</p></textformat><i><u><a href='http://x/' target='_blank'>l</a></u></i>",
                   true);
    EXPECT_EQ(field->text(), u"a\rb\rone\rtwo\rt\rl");
    EXPECT_TRUE(field->paraFormatAt(4).bullet);
    EXPECT_TRUE(field->paraFormatAt(8).bullet);
    EXPECT_FALSE(field->paraFormatAt(0).bullet);
    const EParaFormat& block = field->paraFormatAt(12);
    EXPECT_EQ(block.leftMargin, 100);
    EXPECT_EQ(block.indent, -40);
    EXPECT_EQ(block.leading, 60);
    EXPECT_EQ(block.tabStops.stops(), (std::vector<int32_t>{200, 400}));
    const ECharFormat& link = field->charFormatAt(14);
    EXPECT_STREQ(link.url.text(), "http://x/");
    EXPECT_STREQ(link.target.text(), "_blank");
    EXPECT_EQ(link.flags & (ECharFormat::kItalic | ECharFormat::kUnderline),
              ECharFormat::kItalic | ECharFormat::kUnderline);
}

TEST(HtmlTextTest, HtmlOutThenInKeepsTextRunsAndParagraphs)
{
    auto field = makeField(200, 100, true);
    field->setText("<p align='right'><font face='Verdana' size='+4' letterSpacing='2' kerning='1'>big &lt;"
                   "<b>&quot;bold&quot;</b></font></p><li>item</li><textformat blockindent='7' tabstops='30'>"
                   "<p><a href='event:go'>go</a> on<br></p></textformat>",
                   true);
    const std::string html = field->htmlText();
    auto copy = makeField(200, 100, true);
    copy->setText(html, true);
    expectSameContent(*field, *copy);
    EXPECT_EQ(copy->htmlText(), html);
    EXPECT_EQ(field->charFormatAt(0).size, -320);
    EXPECT_EQ(field->charFormatAt(0).letterSpacing, 40);

    // Plain fields and an empty one round-trip too.
    for (const char* plain : {"", "one\rtwo\r", "\r\r", "<&>\"'"}) {
        field->setText(plain, false);
        copy->setText(field->htmlText(), true);
        expectSameContent(*field, *copy);
    }
}

TEST(HtmlTextTest, BrokenMarkupNeverFails)
{
    auto field = makeField(200, 100, true);
    const char* inputs[] = {"<p", "<font size='3", "a</b></p></font>b", "<unknown x=1>t</unknown>", "<!-- c -->d",
                            "<font size=99999999>s</font>", "<br/><br />", "&#0;&#xD800;&#1114112;&#;"};
    for (const char* input : inputs)
        field->setText(input, true);
    EXPECT_EQ(field->text(), u"&#0;&#xD800;&#1114112;&#;");
    field->setText("<!-- c -->d<?x?>", true);
    EXPECT_EQ(field->text(), u"d");
    field->setText("a</b></p></font>b", true);
    EXPECT_EQ(field->text(), u"ab");
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<b>";
    field->setText(deep + "x", true);
    EXPECT_EQ(field->text(), u"x");
}

TEST(HtmlTextTest, CondenseWhiteFoldsSpaceRuns)
{
    auto field = makeField(200, 100, true);
    field->setText("a \n\t b\nc", true);
    EXPECT_EQ(field->text(), u"a \r\t b\rc");
    field->setCondenseWhite(true);
    field->setText("a \n\t b\nc", true);
    EXPECT_EQ(field->text(), u"a b c");
}

class ColorSheet final : public StyleSheetImpl
{
public:
    bool lookup(std::string_view name, ECharFormat& format, EParaFormat& para) const override
    {
        if (name == ".red")
            format.color = 0xffff0000;
        else if (name == "p")
            para.align = EParaFormat::kCenter;
        else
            return false;
        return true;
    }
};

TEST(HtmlTextTest, StyleSheetFormatsByTagAndClass)
{
    auto field = makeField(200, 100, true);
    ColorSheet sheet;
    field->setStyleSheet(&sheet);
    field->setText("<p>a<span class='red'>b</span></p>", true);
    EXPECT_EQ(field->paraFormatAt(0).align, EParaFormat::kCenter);
    EXPECT_EQ(field->charFormatAt(0).color, 0xff000000);
    EXPECT_EQ(field->charFormatAt(1).color, 0xffff0000);
}

} // namespace
} // namespace text
