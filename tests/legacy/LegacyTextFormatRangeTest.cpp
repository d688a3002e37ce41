#include "legacy/LegacyTextFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/EngineTextFormats.h"
#include "legacy/LegacyTextFormatField.h"

using legacy::ECharFormat;
using legacy::EParaFormat;
using legacy::LegacyTextFormat;

namespace {

// A text field of plain format tables with ten characters to a line; layout calls are logged.
class TableField final : public legacy::LegacyTextFormatField {
public:
    explicit TableField(std::int32_t length) : charIndex(std::size_t(length), 0), paraIndex(std::size_t(length), 0)
    {
        charFormats.emplace_back();
        paraFormats.emplace_back();
    }

    std::int32_t textLength() override { return std::int32_t(charIndex.size()); }
    std::int32_t charFormatIndexAt(std::int32_t position) override { return charIndex[std::size_t(position)]; }
    std::int32_t paraFormatIndexAt(std::int32_t position) override { return paraIndex[std::size_t(position)]; }
    const ECharFormat& charFormat(std::int32_t index) override { return charFormats[std::size_t(index)]; }
    const EParaFormat& paraFormat(std::int32_t index) override { return paraFormats[std::size_t(index)]; }
    std::int32_t internCharFormat(const ECharFormat& format) override
    {
        for (std::size_t i = 0; i < charFormats.size(); ++i) {
            const ECharFormat& known = charFormats[i];
            if (known.faceName == format.faceName && known.height == format.height && known.flags == format.flags
                && known.color == format.color && known.url == format.url && known.target == format.target
                && known.letterSpacingTwips == format.letterSpacingTwips)
                return std::int32_t(i);
        }
        charFormats.push_back(format);
        return std::int32_t(charFormats.size() - 1);
    }
    std::int32_t internParaFormat(const EParaFormat& format) override
    {
        for (std::size_t i = 0; i < paraFormats.size(); ++i) {
            const EParaFormat& known = paraFormats[i];
            if (known.align == format.align && known.leftMargin == format.leftMargin && known.tabStops == format.tabStops
                && known.bullet == format.bullet && known.indent == format.indent)
                return std::int32_t(i);
        }
        paraFormats.push_back(format);
        return std::int32_t(paraFormats.size() - 1);
    }
    void setFormatIndices(std::int32_t position, std::int32_t charFormatIndex, std::int32_t paraFormatIndex) override
    {
        charIndex[std::size_t(position)] = charFormatIndex;
        paraIndex[std::size_t(position)] = paraFormatIndex;
    }
    void invalidateRuns(std::int32_t start, std::int32_t end) override
    {
        log.push_back("invalidate " + std::to_string(start) + ".." + std::to_string(end));
    }
    std::int32_t lineOf(std::int32_t position) override { return position / 10; }
    std::int32_t lineCount() override { return lines; }
    void relayoutFrom(std::int32_t line) override
    {
        log.push_back("relayout " + std::to_string(line));
        lines += linesAddedByLayout;
        linesAddedByLayout = 0;
    }
    void reformatLine(std::int32_t line) override { log.push_back("reformat " + std::to_string(line)); }
    ECharFormat& defaultCharFormat() override { return defaultChar; }
    EParaFormat& defaultParaFormat() override { return defaultPara; }
    void markFormatChanged() override { log.push_back("format changed"); }

    std::vector<std::int32_t> charIndex;
    std::vector<std::int32_t> paraIndex;
    std::vector<ECharFormat> charFormats;
    std::vector<EParaFormat> paraFormats;
    ECharFormat defaultChar;
    EParaFormat defaultPara;
    std::vector<std::string> log;
    std::int32_t lines = 4;
    std::int32_t linesAddedByLayout = 0;
};

TEST(LegacyTextFormatRangeTest, ReadRangeKeepsWhatEveryCharacterAgreesOn)
{
    TableField field(40);
    ECharFormat larger = field.charFormats[0];
    larger.height = -360;
    field.charFormats.push_back(larger);
    EParaFormat second = field.paraFormats[0];
    field.paraFormats[0].leftMargin = 100;
    second.leftMargin = 100;
    second.align = 2;
    field.paraFormats.push_back(second);
    for (std::int32_t i = 20; i < 40; ++i)
        field.setFormatIndices(i, 1, 1);

    LegacyTextFormat both;
    both.readRange(field, 10, 30, 8);
    EXPECT_FALSE(both.isSet(LegacyTextFormat::kSize)) << "two sizes";
    EXPECT_FALSE(both.isSet(LegacyTextFormat::kAlign)) << "two alignments";
    EXPECT_TRUE(both.isSet(LegacyTextFormat::kLeftMargin));
    EXPECT_EQ(both.leftMargin, 5) << "100 twips in both paragraphs";
    EXPECT_TRUE(both.isSet(LegacyTextFormat::kColor));

    LegacyTextFormat clamped;
    clamped.readRange(field, 35, 400, 8);
    EXPECT_EQ(clamped.size, 18);
    LegacyTextFormat empty;
    empty.readRange(field, 30, 10, 8);
    EXPECT_EQ(empty.setMask, 0u) << "an empty range reads nothing";
}

TEST(LegacyTextFormatRangeTest, ApplyToRangeChangesOnlyTheRangeAndLaysOutByVersion)
{
    LegacyTextFormat bold;
    bold.bold = true;
    bold.setMask = LegacyTextFormat::kBold;

    TableField field(40);
    bold.applyToRange(field, 15, 25, 8);
    EXPECT_EQ(field.charIndex[14], 0);
    EXPECT_EQ(field.charFormats[std::size_t(field.charIndex[15])].flags, ECharFormat::kBold);
    EXPECT_EQ(field.charIndex[24], field.charIndex[15]);
    EXPECT_EQ(field.charIndex[25], 0);
    EXPECT_EQ(field.charFormats.size(), 2u) << "one new format for the whole run";
    EXPECT_EQ(field.log, (std::vector<std::string> {"invalidate 15..25", "relayout 0"}));

    struct Case {
        int version;
        std::int32_t linesAdded;
        std::vector<std::string> layout;
    } cases[] = {
        {8, 1, {"relayout 1", "relayout 1"}},
        {7, 0, {"relayout 1"}},
        {6, 0, {"reformat 1", "reformat 2", "reformat 3"}},
    };
    for (const Case& c : cases) {
        TableField other(40);
        other.linesAddedByLayout = c.linesAdded;
        bold.applyToRange(other, 25, 38, c.version);
        std::vector<std::string> layout(other.log.begin() + 1, other.log.end());
        EXPECT_EQ(layout, c.layout) << "version " << c.version;
    }

    TableField untouched(40);
    bold.applyToRange(untouched, 20, 20, 8);
    EXPECT_TRUE(untouched.log.empty());
}

TEST(LegacyTextFormatRangeTest, DefaultFormatsAreReadWholeAndAppliedByTheSetProperties)
{
    TableField field(0);
    field.defaultChar.faceName = "Serif";
    field.defaultChar.color = 0xFF336699;
    field.defaultPara.indent = 60;
    LegacyTextFormat read;
    read.readDefault(field, 8);
    EXPECT_EQ(read.font, u"Serif");
    EXPECT_EQ(read.color, 0x336699u);
    EXPECT_EQ(read.indent, 3);
    EXPECT_EQ(read.size, 12);
    EXPECT_TRUE(read.isSet(LegacyTextFormat::kLetterSpacing));
    EXPECT_TRUE(read.isSet(LegacyTextFormat::kTabStops));

    LegacyTextFormat change;
    change.size = 20;
    change.align = 1;
    change.setMask = LegacyTextFormat::kSize | LegacyTextFormat::kAlign;
    change.applyAsDefault(field, 8);
    EXPECT_EQ(field.defaultChar.height, -400);
    EXPECT_EQ(field.defaultChar.faceName, "Serif");
    EXPECT_EQ(field.defaultPara.align, 1);
    EXPECT_EQ(field.defaultPara.indent, 60);
    EXPECT_EQ(field.log, (std::vector<std::string> {"format changed"}));
}

}  // namespace
