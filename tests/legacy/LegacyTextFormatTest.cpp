#include "legacy/LegacyTextFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "legacy/EngineTextFormats.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyTextMeasure.h"
#include "legacy/ScriptObject.h"
#include "legacy/MovieApiLevel.h"
#include "legacy/StringRep16.h"

using legacy::LegacyContext;
using legacy::LegacyTextFormat;
using legacy::ScriptAtom;

namespace {

// Method ids of the property list: getter 2i+1, setter 2i+2.
constexpr int kSize = 1, kColor = 2, kAlign = 8, kLeftMargin = 9, kIndent = 11, kDisplay = 16;

int getterOf(int property) { return 2 * property + 1; }
int setterOf(int property) { return 2 * property + 2; }

void set(LegacyTextFormat& format, LegacyContext& context, int property, ScriptAtom value)
{
    format.setProperty(setterOf(property), &value, context);
}

TEST(LegacyTextFormatTest, NewFormatReadsNullExceptDisplay)
{
    LegacyContext context(8);
    LegacyTextFormat format;
    for (int property = 0; property < 19; ++property) {
        ScriptAtom value = format.getProperty(getterOf(property), context);
        if (property == kDisplay)
            EXPECT_EQ(context.toText(value), u"block");
        else
            EXPECT_EQ(value, ScriptAtom::null()) << property;
    }
}

TEST(LegacyTextFormatTest, SettersFollowTheContentVersion)
{
    struct Case {
        const char* name;
        int version;
        int property;
        double value;
        std::int32_t LegacyTextFormat::*field;
        std::int32_t stored;
    } cases[] = {
        {"size 12.5", 8, kSize, 12.5, &LegacyTextFormat::size, 13},
        {"size 12.5", 7, kSize, 12.5, &LegacyTextFormat::size, 12},
        {"leftMargin -3", 8, kLeftMargin, -3, &LegacyTextFormat::leftMargin, 0},
        {"leftMargin -3", 7, kLeftMargin, -3, &LegacyTextFormat::leftMargin, 0},
        {"indent -3", 8, kIndent, -3, &LegacyTextFormat::indent, -3},
        {"indent -3", 7, kIndent, -3, &LegacyTextFormat::indent, 0},
    };
    for (const Case& c : cases) {
        LegacyContext context(c.version);
        LegacyTextFormat format;
        set(format, context, c.property, context.makeNumber(c.value));
        EXPECT_EQ(format.*c.field, c.stored) << c.name << " v" << c.version;
        EXPECT_EQ(context.toNumber(format.getProperty(getterOf(c.property), context)), c.stored) << c.name;
    }
}

TEST(LegacyTextFormatTest, UnsetFormsAndNamedProperties)
{
    LegacyContext context(8);
    LegacyTextFormat format;
    set(format, context, kColor, context.makeNumber(0xFF0000));
    EXPECT_TRUE(format.isSet(LegacyTextFormat::kColor));
    set(format, context, kColor, ScriptAtom::undefined());
    EXPECT_FALSE(format.isSet(LegacyTextFormat::kColor));
    EXPECT_EQ(format.color, 0xFF0000u) << "unsetting keeps the stored value";
    format.setProperty(setterOf(kColor), nullptr, context);

    set(format, context, kAlign, context.makeString(u"CENTER"));
    EXPECT_EQ(format.align, 2);
    set(format, context, kAlign, context.makeString(u"middle"));
    set(format, context, kAlign, ScriptAtom::null());
    EXPECT_EQ(format.align, 2);
    EXPECT_TRUE(format.isSet(LegacyTextFormat::kAlign));
    EXPECT_EQ(context.toText(format.getProperty(getterOf(kAlign), context)), u"center");

    set(format, context, kDisplay, context.makeString(u"none"));
    EXPECT_EQ(format.display, 2);
}

TEST(LegacyTextFormatTest, FontNamesAreCutAtTheFirstUnsafeUnitAndAt64Units)
{
    LegacyTextFormat format;
    format.setFont(u"Arial\"Bold");
    EXPECT_EQ(format.font, u"Arial");
    format.setFont(std::u16string(100, u'x'));
    EXPECT_EQ(format.font.size(), 64u);
    EXPECT_TRUE(format.isSet(LegacyTextFormat::kFont));
}

TEST(LegacyTextFormatTest, CharacterFormatSizesAreClampedInTwips)
{
    struct Case {
        std::int32_t size;
        int version;
        std::int32_t height;
    } cases[] = {{200, 8, -2540}, {0, 8, -20}, {12, 8, -240}, {200, 12, -4000}};
    for (const Case& c : cases) {
        LegacyTextFormat format;
        format.size = c.size;
        format.setMask = LegacyTextFormat::kSize;
        legacy::ECharFormat charFormat;
        format.applyToCharFormat(charFormat, c.version);
        EXPECT_EQ(charFormat.height, c.height) << c.size << " v" << c.version;
    }
}

TEST(LegacyTextFormatTest, MergeKeepsOnlyWhatEveryFormatAgreesOn)
{
    LegacyTextFormat format;
    legacy::TextFormatMerge merge(format, 8);
    legacy::ECharFormat first;
    first.faceName = "Arial";
    first.height = -240;
    legacy::ECharFormat second = first;
    second.height = -360;
    legacy::EParaFormat paragraph;
    paragraph.leftMargin = 100;
    merge.mergeCharFormat(first);
    merge.mergeCharFormat(second);
    merge.mergeCharFormat(first);
    merge.mergeParaFormat(paragraph);
    merge.mergeParaFormat(paragraph);
    EXPECT_FALSE(format.isSet(LegacyTextFormat::kSize)) << "a conflict stays a conflict";
    EXPECT_TRUE(format.isSet(LegacyTextFormat::kFont));
    EXPECT_EQ(format.font, u"Arial");
    EXPECT_EQ(format.leftMargin, 5);
}

// Answers fixed twips for any non-empty text and records the wrap width it was asked for.
class FixedMeasure final : public legacy::LegacyTextMeasure {
public:
    bool measure(const LegacyTextFormat&, std::u16string_view, std::int32_t wrap, int, Extent& out) override
    {
        wrapWidth = wrap;
        out = {250, 330, 262, 61};
        return true;
    }
    std::int32_t wrapWidth = -1;
};

TEST(LegacyTextFormatTest, TextExtentsInPixelsByVersionWithTheFieldsGutters)
{
    struct Case {
        const char* text;
        int version;
        int width;
        // width, height, textFieldWidth, textFieldHeight, ascent, descent; -1 for no member.
        double expected[6];
        std::int32_t wrapWidth;
    } cases[] = {
        {"Hello", 8, 0, {12.5, 16.5, 16.5, 20.5, 13.1, 3.05}, 0},
        {"Hello", 8, 100, {12.5, 16.5, 100, 20.5, 13.1, 3.05}, 2000},
        {"Hello", 7, 0, {12, 16, 16, 20, 13, 3}, 0},
        {"Hello", 6, 100, {12, 16, -1, -1, -1, -1}, 0},
        {"", 8, 100, {0, 0, 0, 0, 0, 0}, -1},
        {"", 7, 0, {0, 0, 0, 0, 0, 0}, -1},
    };
    const char* names[] = {"width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent"};
    for (const Case& c : cases) {
        LegacyContext context(c.version);
        FixedMeasure measure;
        LegacyTextFormat format;
        const ScriptAtom arguments[] = {context.makeStringFromChars(c.text), context.makeNumber(c.width)};
        legacy::ScriptObject* extent = LegacyContext::asObject(format.textExtent(arguments, 2, context, &measure));
        ASSERT_NE(extent, nullptr);
        for (int i = 0; i < 6; ++i) {
            const ScriptAtom value = extent->getMember(names[i]);
            if (c.expected[i] < 0)
                EXPECT_EQ(value, ScriptAtom::undefined()) << names[i] << " v" << c.version;
            else
                EXPECT_DOUBLE_EQ(context.toNumber(value), c.expected[i]) << names[i] << " v" << c.version << " '" << c.text << "'";
        }
        EXPECT_EQ(measure.wrapWidth, c.wrapWidth) << c.version << " '" << c.text << "'";
    }

    LegacyContext context(8);
    LegacyTextFormat format;
    const ScriptAtom nothing[] = {ScriptAtom::null()};
    EXPECT_EQ(format.textExtent(nothing, 1, context, nullptr), ScriptAtom::undefined());
    EXPECT_EQ(format.textExtent(nothing, 0, context, nullptr), ScriptAtom::undefined());
    const ScriptAtom text[] = {context.makeStringFromChars("Hello")};
    legacy::ScriptObject* unmeasured = LegacyContext::asObject(format.textExtent(text, 1, context, nullptr));
    ASSERT_NE(unmeasured, nullptr);
    EXPECT_EQ(context.toNumber(unmeasured->getMember("textFieldHeight")), 0) << "without a measure every size is 0";
}

TEST(MovieApiLevelTest, FormatVersionsMapToApiLevels)
{
    const int levels[][2] = {{9, 0}, {10, 1}, {29, 20}, {30, 21}, {45, 21}};
    for (const auto& level : levels)
        EXPECT_EQ(legacy::apiLevelForFormatVersion(level[0]), level[1]) << level[0];
}

}  // namespace
