#include "tests/api/script/TextEngineScriptFixture.h"

#include <cmath>

namespace api::testing {
namespace {

TEST_F(TextEngineClassesTest, DefaultFormatAndItsLockedFontDescription)
{
    const vm::Atom format = construct(ClassId::ElementFormat, {});
    EXPECT_EQ(field(format, "fontSize"), 12);
    EXPECT_EQ(field(format, "color"), 0);
    EXPECT_EQ(field(format, "alpha"), 1);
    EXPECT_EQ(word(format, "textRotation"), "auto");
    EXPECT_EQ(word(format, "dominantBaseline"), "roman");
    EXPECT_EQ(word(format, "alignmentBaseline"), "useDominantBaseline");
    EXPECT_EQ(word(format, "kerning"), "on");
    EXPECT_EQ(word(format, "locale"), "en");
    EXPECT_EQ(word(format, "breakOpportunity"), "auto");
    EXPECT_EQ(word(format, "digitCase"), "default");
    EXPECT_EQ(word(format, "ligatureLevel"), "common");
    EXPECT_EQ(word(format, "typographicCase"), "default");
    EXPECT_EQ(get(format, "locked"), vm::kFalseAtom);

    const vm::Atom description = get(format, "fontDescription");
    EXPECT_EQ(word(description, "fontName"), "_serif");
    EXPECT_EQ(word(description, "fontWeight"), "normal");
    EXPECT_EQ(word(description, "fontPosture"), "normal");
    EXPECT_EQ(word(description, "fontLookup"), "device");
    EXPECT_EQ(word(description, "renderingMode"), "cff");
    EXPECT_EQ(word(description, "cffHinting"), "horizontalStem");
    EXPECT_EQ(get(description, "locked"), vm::kTrueAtom);
}

TEST_F(TextEngineClassesTest, FormatSettersConvertClampAndRefuse)
{
    const vm::Atom format = construct(ClassId::ElementFormat, {});
    set(format, "alpha", number(-0.5));
    EXPECT_EQ(field(format, "alpha"), 0);
    set(format, "alpha", number(1.5));
    EXPECT_EQ(field(format, "alpha"), 1);
    set(format, "alpha", number(NAN));
    EXPECT_EQ(field(format, "alpha"), 0);
    set(format, "fontSize", number(NAN));
    EXPECT_EQ(field(format, "fontSize"), 0);
    set(format, "fontSize", number(10000));
    EXPECT_EQ(field(format, "fontSize"), 10000);
    set(format, "trackingLeft", number(NAN));
    EXPECT_EQ(field(format, "trackingLeft"), 0);
    set(format, "ligatureLevel", string("uncommon"));
    EXPECT_EQ(word(format, "ligatureLevel"), "uncommon");
    set(format, "alignmentBaseline", string("useDominantBaseline"));

    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const Case cases[] = {
        {[&] { set(format, "fontSize", number(-1)); }, "ArgumentError: Error #2004"},
        {[&] { set(format, "dominantBaseline", string("useDominantBaseline")); }, "ArgumentError: Error #2008"},
        {[&] { set(format, "dominantBaseline", string("Roman")); }, "ArgumentError: Error #2008"},
        {[&] { set(format, "kerning", vm::kNullObjectAtom); }, "TypeError: Error #2007"},
        {[&] { set(format, "locale", vm::kNullObjectAtom); }, "TypeError: Error #2007"},
        {[&] { set(format, "fontDescription", vm::kNullObjectAtom); }, "TypeError: Error #2007"},
        {[&] { construct(ClassId::ElementFormat, {vm::kNullObjectAtom, number(-1)}); }, "ArgumentError: Error #2004"},
        {[&] {
             construct(ClassId::ElementFormat, {vm::kNullObjectAtom, number(12), number(0), number(1), string("auto"),
                                                string("roman"), string("top")});
         },
         "ArgumentError: Error #2008"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorKind(c.work), c.error);

    const vm::Atom built = construct(ClassId::ElementFormat, {vm::kNullObjectAtom, number(12), number(0), number(5)});
    EXPECT_EQ(field(built, "alpha"), 1);
}

TEST_F(TextEngineClassesTest, LocksAreOneWayAndCheckedFirst)
{
    const vm::Atom format = construct(ClassId::ElementFormat, {});
    set(format, "locked", vm::kTrueAtom);
    EXPECT_TRUE(refusedAsIllegal([&] { set(format, "locked", vm::kFalseAtom); }, 2184));
    EXPECT_TRUE(refusedAsIllegal([&] { set(format, "kerning", vm::kNullObjectAtom); }, 2184));

    const vm::Atom description = construct(ClassId::FontDescription, {});
    EXPECT_EQ(errorKind([&] { set(description, "fontWeight", string("BOLD")); }), "ArgumentError: Error #2008");
    set(description, "fontWeight", string("bold"));
    construct(ClassId::ElementFormat, {description});
    EXPECT_EQ(get(description, "locked"), vm::kTrueAtom) << "a format locks the description it takes";
    EXPECT_TRUE(refusedAsIllegal([&] { set(description, "fontWeight", string("BOLD")); }, 2185));
    EXPECT_TRUE(refusedAsIllegal([&] { set(description, "fontName", string("Arial")); }, 2185));
    EXPECT_TRUE(refusedAsIllegal([&] { set(description, "locked", vm::kFalseAtom); }, 2185));

    const vm::Atom copy = invoke(description, "clone");
    EXPECT_EQ(get(copy, "locked"), vm::kFalseAtom);
    EXPECT_EQ(word(copy, "fontWeight"), "bold");
    set(copy, "fontName", string("Arial"));
    EXPECT_EQ(word(copy, "fontName"), "Arial");
}

TEST_F(TextEngineClassesTest, FormatCloneIsUnlockedWithANewLockedDescription)
{
    const vm::Atom format = construct(ClassId::ElementFormat, {});
    set(format, "fontSize", number(30));
    set(format, "locale", string("ja"));
    set(format, "textRotation", string("rotate90"));
    set(format, "locked", vm::kTrueAtom);

    const vm::Atom copy = invoke(format, "clone");
    EXPECT_EQ(get(copy, "locked"), vm::kFalseAtom);
    EXPECT_EQ(field(copy, "fontSize"), 30);
    EXPECT_EQ(word(copy, "locale"), "ja");
    EXPECT_EQ(word(copy, "textRotation"), "rotate90");
    EXPECT_NE(get(copy, "fontDescription"), get(format, "fontDescription"));
    EXPECT_EQ(get(get(copy, "fontDescription"), "locked"), vm::kTrueAtom);
}

TEST_F(TextEngineClassesTest, ContentElementsConstructAndAssign)
{
    EXPECT_EQ(errorKind([&] { construct(ClassId::ContentElement, {}); }), "ArgumentError: Error #2012");

    const vm::Atom format = construct(ClassId::ElementFormat, {});
    const vm::Atom element = construct(ClassId::TextElement, {string("abcdef"), format});
    EXPECT_EQ(get(format, "locked"), vm::kTrueAtom) << "an element locks its format";
    EXPECT_EQ(word(element, "text"), "abcdef");
    EXPECT_EQ(word(element, "textRotation"), "rotate0");
    EXPECT_EQ(field(element, "textBlockBeginIndex"), -1);
    EXPECT_EQ(get(element, "userData"), vm::kUndefinedAtom);
    invoke(element, "replaceText", {number(3), number(1), string("x")});
    EXPECT_EQ(word(element, "text"), "abcxbcdef") << "a begin above the end keeps the text from the end";
    EXPECT_EQ(errorKind([&] { invoke(element, "replaceText", {number(0), number(10), string("x")}); }),
              "RangeError: Error #2006");

    const vm::Atom empty = construct(ClassId::TextElement, {});
    EXPECT_TRUE(vm::atomIsNull(get(empty, "text")));

    const vm::Atom graphic = construct(ClassId::GraphicElement, {});
    EXPECT_EQ(field(graphic, "elementWidth"), 15);
    EXPECT_EQ(field(graphic, "elementHeight"), 15);
    EXPECT_EQ(word(graphic, "text"), "");
    EXPECT_EQ(word(graphic, "rawText"), "\xEF\xB7\xAF");
    EXPECT_EQ(field(classOf(ClassId::ContentElement), "GRAPHIC_ELEMENT"), 0xFDEF);

    EXPECT_EQ(errorKind([&] { set(element, "textRotation", string("auto")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorKind([&] { set(element, "textRotation", vm::kNullObjectAtom); }), "TypeError: Error #2007");
}

TEST_F(TextEngineClassesTest, GroupsLinkTheirChildrenAndGuardRotations)
{
    const vm::Atom first = textElement("ab");
    const vm::Atom second = construct(ClassId::GraphicElement, {});
    const vm::Atom third = textElement("cde");
    const vm::Atom group = construct(ClassId::GroupElement, {elements({first, second, third})});
    EXPECT_EQ(field(group, "elementCount"), 3);
    EXPECT_EQ(get(first, "groupElement"), group);
    EXPECT_EQ(invoke(group, "getElementAt", {number(2)}), third);
    EXPECT_EQ(word(group, "text"), "abcde");
    EXPECT_EQ(invoke(group, "getElementAtCharIndex", {number(2)}), second);
    EXPECT_EQ(invoke(group, "getElementAtCharIndex", {number(3)}), third);
    EXPECT_EQ(field(group, "textBlockBeginIndex"), -1);

    EXPECT_EQ(core->atomToInt32(invoke(group, "getElementIndex", {third})), 2);
    EXPECT_EQ(core->atomToInt32(invoke(group, "getElementIndex", {textElement("x")})), -1);
    EXPECT_EQ(core->atomToInt32(invoke(construct(ClassId::GroupElement, {}), "getElementIndex", {first})), -1);

    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const vm::Atom loose = textElement("z");
    const Case cases[] = {
        {[&] { invoke(group, "getElementAt", {number(3)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "getElementAtCharIndex", {number(6)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "setElements", {elements({loose, loose})}); }, "ArgumentError: Error #2004"},
        {[&] { invoke(group, "setElements", {elements({group})}); }, "ArgumentError: Error #2004"},
        {[&] { construct(ClassId::GroupElement, {elements({first})}); }, "ArgumentError: Error #2004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorKind(c.work), c.error);

    // Rotation is refused inside a rotated group and on a group that holds rotated text at any depth.
    const vm::Atom rotated = textElement("r");
    set(rotated, "textRotation", string("rotate270"));
    const vm::Atom inner = construct(ClassId::GroupElement, {elements({rotated})});
    const vm::Atom outer = construct(ClassId::GroupElement, {elements({inner})});
    EXPECT_EQ(errorKind([&] { set(outer, "textRotation", string("rotate90")); }), "ArgumentError: Error #2004");
    const vm::Atom plain = textElement("p");
    const vm::Atom turned = construct(ClassId::GroupElement, {elements({plain})});
    set(turned, "textRotation", string("rotate180"));
    EXPECT_EQ(errorKind([&] { set(plain, "textRotation", string("rotate90")); }), "ArgumentError: Error #2004");
    const vm::Atom holder = construct(ClassId::GroupElement, {elements({turned})});
    set(holder, "textRotation", string("rotate90"));
    EXPECT_EQ(word(holder, "textRotation"), "rotate90") << "a rotated nested group alone is accepted";
}

TEST_F(TextEngineClassesTest, GroupsRegroupMergeSplitAndReplaceTheirChildren)
{
    const vm::Atom a = textElement("ab");
    const vm::Atom b = textElement("cd");
    const vm::Atom picture = construct(ClassId::GraphicElement, {});
    const vm::Atom c = textElement("ef");
    const vm::Atom group = construct(ClassId::GroupElement, {elements({a, b, picture, c})});
    auto childText = [&](int index) { return word(invoke(group, "getElementAt", {number(index)}), "text"); };

    EXPECT_EQ(invoke(group, "mergeTextElements", {number(1), number(1)}), b) << "an empty range names one child";
    EXPECT_EQ(invoke(group, "mergeTextElements", {number(0), number(2)}), a);
    EXPECT_EQ(word(a, "text"), "abcd");
    EXPECT_EQ(field(group, "elementCount"), 3);
    EXPECT_TRUE(vm::atomIsNull(get(b, "groupElement")));

    EXPECT_EQ(invoke(group, "splitTextElement", {number(0), number(1)}), a);
    EXPECT_EQ(word(a, "text"), "bcd");
    EXPECT_EQ(childText(0), "a");
    EXPECT_EQ(get(invoke(group, "getElementAt", {number(0)}), "groupElement"), group);
    EXPECT_EQ(field(group, "elementCount"), 4);

    const vm::Atom inner = invoke(group, "groupElements", {number(1), number(3)});
    EXPECT_EQ(field(group, "elementCount"), 3);
    EXPECT_EQ(invoke(group, "getElementAt", {number(1)}), inner);
    EXPECT_EQ(get(inner, "groupElement"), group);
    EXPECT_EQ(get(a, "groupElement"), inner);
    EXPECT_EQ(word(group, "text"), "abcdef");
    invoke(group, "ungroupElements", {number(1)});
    EXPECT_EQ(field(group, "elementCount"), 4);
    EXPECT_EQ(get(a, "groupElement"), group);
    EXPECT_EQ(get(picture, "groupElement"), group);

    EXPECT_TRUE(vm::atomIsNull(invoke(group, "replaceElements", {number(0), number(0), vm::kNullObjectAtom})));
    EXPECT_EQ(field(group, "elementCount"), 4);
    const vm::Atom fresh = textElement("z");
    const vm::Atom removed = invoke(group, "replaceElements", {number(3), number(4), elements({fresh})});
    EXPECT_EQ(field(removed, "length"), 1);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(removed))->getUintProperty(0), c);
    EXPECT_TRUE(vm::atomIsNull(get(c, "groupElement")));
    EXPECT_EQ(get(fresh, "groupElement"), group);
    EXPECT_EQ(word(group, "text"), "abcdz");

    struct Case {
        std::function<void()> work;
        const char* error;
    };
    const Case cases[] = {
        {[&] { invoke(group, "mergeTextElements", {number(1), number(3)}); }, "ArgumentError: Error #2004"},
        {[&] { invoke(group, "mergeTextElements", {number(2), number(1)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "mergeTextElements", {number(0), number(5)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "splitTextElement", {number(1), number(3)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "splitTextElement", {number(2), number(0)}); }, "ArgumentError: Error #2004"},
        {[&] { invoke(group, "groupElements", {number(2), number(1)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "ungroupElements", {number(0)}); }, "ArgumentError: Error #2004"},
        {[&] { invoke(group, "ungroupElements", {number(4)}); }, "RangeError: Error #2006"},
        {[&] { invoke(group, "replaceElements", {number(0), number(1), elements({a})}); }, "ArgumentError: Error #2004"},
        {[&] { invoke(construct(ClassId::GroupElement, {}), "groupElements", {number(0), number(0)}); },
         "RangeError: Error #2006"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorKind(c.work), c.error);
    EXPECT_EQ(word(group, "text"), "abcdz") << "refused calls change nothing";
}

TEST_F(TextEngineClassesTest, JustifiersByLocaleAndTheirClones)
{
    const vm::Atom justifierClass = classOf(ClassId::TextJustifier);
    const vm::Atom japanese = invoke(justifierClass, "getJustifierForLocale", {string("ja-JP")});
    EXPECT_EQ(get(japanese, "justificationStyle") != vm::kUndefinedAtom, true);
    EXPECT_EQ(word(japanese, "lineJustification"), "allButLast");
    EXPECT_EQ(word(japanese, "justificationStyle"), "pushInKinsoku");
    EXPECT_EQ(word(japanese, "locale"), "ja-JP");
    const vm::Atom upper = invoke(justifierClass, "getJustifierForLocale", {string("JA")});
    EXPECT_EQ(word(upper, "lineJustification"), "unjustified");
    EXPECT_EQ(get(upper, "letterSpacing"), vm::kFalseAtom) << "a space justifier";
    EXPECT_EQ(errorKind([&] { invoke(justifierClass, "getJustifierForLocale", {string("j")}); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { invoke(justifierClass, "getJustifierForLocale", {vm::kNullObjectAtom}); }),
              "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { construct(ClassId::TextJustifier, {string("en"), string("unjustified")}); }),
              "ArgumentError: Error #2012");
    EXPECT_EQ(errorKind([&] { construct(ClassId::SpaceJustifier, {string("e")}); }), "ArgumentError: Error #2004");

    const vm::Atom space = construct(ClassId::SpaceJustifier, {});
    EXPECT_EQ(errorKind([&] { set(space, "minimumSpacing", number(1.2)); }), "ArgumentError: Error #2004");
    set(space, "maximumSpacing", number(NAN));
    EXPECT_TRUE(std::isnan(field(space, "maximumSpacing"))) << "NaN passes every comparison";
    set(space, "maximumSpacing", number(1.5));
    const vm::Atom copy = invoke(space, "clone");
    EXPECT_NE(copy, space);
    EXPECT_EQ(field(copy, "minimumSpacing"), 0.5);
    EXPECT_EQ(field(copy, "optimumSpacing"), 1.0);
    EXPECT_EQ(field(copy, "maximumSpacing"), 1.5);
    EXPECT_EQ(word(copy, "locale"), "en");
}

TEST_F(TextEngineClassesTest, TabStopsAndConstantWords)
{
    const vm::Atom stop = construct(ClassId::TabStop, {});
    EXPECT_EQ(word(stop, "alignment"), "start");
    EXPECT_EQ(field(stop, "position"), 0);
    EXPECT_EQ(word(stop, "decimalAlignmentToken"), "");
    EXPECT_EQ(errorKind([&] { set(stop, "position", number(-1)); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { set(stop, "alignment", string("Start")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorKind([&] { set(stop, "decimalAlignmentToken", vm::kNullObjectAtom); }), "TypeError: Error #2007");

    EXPECT_EQ(word(classOf(ClassId::TextBaseline), "IDEOGRAPHIC_CENTER"), "ideographicCenter");
    EXPECT_EQ(word(classOf(ClassId::TextRotation), "ROTATE_270"), "rotate270");
    EXPECT_EQ(word(classOf(ClassId::TextLineValidity), "POSSIBLY_INVALID"), "possiblyInvalid");
    EXPECT_EQ(word(classOf(ClassId::TextLineCreationResult), "INSUFFICIENT_WIDTH"), "insufficientWidth");
    EXPECT_EQ(word(classOf(ClassId::LigatureLevel), "EXOTIC"), "exotic");
    EXPECT_EQ(word(classOf(ClassId::FontLookup), "EMBEDDED_CFF"), "embeddedCFF");
    EXPECT_EQ(word(classOf(ClassId::CFFHinting), "HORIZONTAL_STEM"), "horizontalStem");
    EXPECT_EQ(word(classOf(ClassId::DigitCase), "OLD_STYLE"), "oldStyle");
    EXPECT_EQ(word(classOf(ClassId::DigitWidth), "TABULAR"), "tabular");
    EXPECT_EQ(word(classOf(ClassId::JustificationStyle), "PRIORITIZE_LEAST_ADJUSTMENT"), "prioritizeLeastAdjustment");
    EXPECT_EQ(word(classOf(ClassId::RenderingMode), "CFF"), "cff");
    EXPECT_EQ(word(classOf(ClassId::TypographicCase), "CAPS_AND_SMALL_CAPS"), "capsAndSmallCaps");
}

} // namespace
} // namespace api::testing

namespace api::testing {
namespace {

TEST_F(TextBlockClassTest, ANewBlockTakesCopiesOfItsJustifierAndTabStops)
{
    const vm::Atom block = construct(ClassId::TextBlock, {});
    const vm::Atom justifier = get(block, "textJustifier");
    EXPECT_EQ(word(justifier, "locale"), "en");
    EXPECT_EQ(word(justifier, "lineJustification"), "unjustified");
    EXPECT_EQ(get(justifier, "letterSpacing"), vm::kFalseAtom);
    EXPECT_NE(get(block, "textJustifier"), justifier) << "every read is a new copy";
    EXPECT_TRUE(vm::atomIsNull(get(block, "tabStops")));

    const vm::Atom japanese = invoke(classOf(ClassId::TextJustifier), "getJustifierForLocale", {string("ja-JP")});
    const vm::Atom withJapanese = construct(ClassId::TextBlock, {vm::kNullObjectAtom, vm::kNullObjectAtom, japanese});
    set(japanese, "lineJustification", string("unjustified"));
    EXPECT_EQ(word(get(withJapanese, "textJustifier"), "lineJustification"), "allButLast");
    EXPECT_EQ(word(get(withJapanese, "textJustifier"), "justificationStyle"), "pushInKinsoku");

    const vm::Atom ignored = construct(ClassId::TextBlock, {vm::kNullObjectAtom, vm::kNullObjectAtom, vm::kNullObjectAtom,
                                                           string("rotate0"), string("roman"), number(0), vm::kTrueAtom,
                                                           vm::kNullObjectAtom, number(30)});
    EXPECT_EQ(field(ignored, "baselineFontSize"), 12) << "no description: the size is not used";

    const vm::Atom given = stops({10, 10, 20});
    set(block, "tabStops", given);
    const vm::Atom read = get(block, "tabStops");
    EXPECT_NE(read, given);
    EXPECT_EQ(field(read, "length"), 3);
    auto at = [](vm::Atom list, uint32_t index) { return static_cast<vm::VMObject*>(vm::atomPointer(list))->getUintProperty(index); };
    set(at(given, 0), "position", number(99));
    EXPECT_EQ(field(at(get(block, "tabStops"), 0), "position"), 10);
    EXPECT_EQ(errorKind([&] { set(block, "tabStops", stops({20, 10})); }), "ArgumentError: Error #2004");
}

TEST_F(TextBlockClassTest, BlockPropertiesCheckTheirWords)
{
    const vm::Atom block = construct(ClassId::TextBlock, {});
    set(block, "lineRotation", string("rotate90"));
    EXPECT_EQ(word(block, "lineRotation"), "rotate90");
    EXPECT_EQ(errorKind([&] { set(block, "lineRotation", string("Rotate90")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorKind([&] { set(block, "baselineZero", string("useDominantBaseline")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(errorKind([&] { set(block, "bidiLevel", number(-1)); }), "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { set(block, "textJustifier", vm::kNullObjectAtom); }), "TypeError: Error #2007");

    const vm::Atom element = textElement("abc");
    set(block, "content", element);
    EXPECT_EQ(get(element, "textBlock"), block);
    EXPECT_EQ(field(element, "textBlockBeginIndex"), 0);
    const vm::Atom grouped = textElement("x");
    construct(ClassId::GroupElement, {elements({grouped})});
    EXPECT_EQ(errorKind([&] { set(block, "content", grouped); }), "ArgumentError: Error #2004");
}

TEST_F(TextBlockClassTest, CreateTextLineChecksItsArguments)
{
    EXPECT_TRUE(vm::atomIsNull(invoke(construct(ClassId::TextBlock, {}), "createTextLine"))) << "no content, no line";
    const vm::Atom block = blockOf("Hello world");
    EXPECT_TRUE(vm::atomIsNull(invoke(block, "createTextLine", {vm::kNullObjectAtom, number(0)})));
    EXPECT_EQ(errorKind([&] { invoke(block, "createTextLine", {vm::kNullObjectAtom, number(1000001)}); }),
              "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { invoke(block, "createTextLine", {vm::kNullObjectAtom, number(-1)}); }),
              "ArgumentError: Error #2004");
    EXPECT_EQ(errorKind([&] { invoke(block, "recreateTextLine", {vm::kNullObjectAtom}); }), "ArgumentError: Error #2004");
}

} // namespace
} // namespace api::testing
