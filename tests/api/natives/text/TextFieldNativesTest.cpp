#include "tests/api/natives/net/ScriptedTransport.h"
#include "tests/api/natives/system/SystemNativesFixture.h"
#include "tests/display/RecordingPlayer.h"
#include "tests/display/TextFixtures.h"
#include "tests/text/field/FieldFixtures.h"

#include "api/natives/display/DisplayObjectQueries.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/system/PlayerScriptApi.h"
#include "api/natives/text/StyleSheetObject.h"
#include "api/natives/text/TextFieldClass.h"
#include "api/natives/media/VideoObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "api/natives/text/TextFieldObject.h"
#include "api/natives/text/TextFormatObject.h"
#include "api/natives/text/RichEditTextMeasure.h"
#include "api/natives/text/TextRendererClass.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "display/DisplayListManager.h"
#include "display/DisplayTree.h"
#include "display/EditTextView.h"
#include "gc/DiagnosticsHooks.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "legacy/LegacyTextFormat.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/field/RichEdit.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The snapshot of a script Sprite bound to the clip holding the two static texts "AB" and "BA".
struct TwoTextSnapshot {
    display::SObject* root = nullptr;
    DisplayObject* clip = nullptr;
    vm::VMObject* snapshot = nullptr;
};

class TextNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }

    // A 100 x 100 pixel field measuring every character half its point size wide.
    TextFieldObject* field()
    {
        auto* made = static_cast<TextFieldObject*>(vm::atomPointer(construct(Block::ClassId::TextField, {})));
        made->richEdit().setDevice(new text::testing::HalfEmDevice(&made->richEdit()));
        made->bindNode(node("field"));
        return made;
    }
    TextFormatObject* format() { return static_cast<TextFormatObject*>(vm::atomPointer(construct(Block::ClassId::TextFormat, {}))); }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(vm::VMObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    double numberOf(vm::Atom value) { return core->atomToNumber(value); }
    vm::Atom callMethod(vm::VMObject* object, const char* name, std::vector<vm::Atom> arguments)
    {
        const vm::Atom method = get(object, name);
        arguments.insert(arguments.begin(), object->toAtom());
        return toplevel->callValue(method, int32_t(arguments.size()) - 1, arguments.data());
    }
    // A method of the package-internal namespace, found by its local name.
    vm::Atom callInternal(vm::VMObject* object, const char* name, std::vector<vm::Atom> arguments)
    {
        const auto binding = object->traits()->getBindings()->findByName(core->internStringLatin1(name));
        vm::MethodEnv* method = object->vtable()->methodAt(vm::TraitsBindings::idOf(binding));
        vm::VMObject* closure = vm::MethodClosure::create(toplevel, method, object->toAtom());
        arguments.insert(arguments.begin(), object->toAtom());
        return toplevel->callValue(closure->toAtom(), int32_t(arguments.size()) - 1, arguments.data());
    }
    vm::VMObject* newObject()
    {
        vm::Atom receiver = toplevel->objectClass()->toAtom();
        return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->objectClass()->construct(0, &receiver)));
    }
    // The root of the player's first display list, where fields are re-formatted by their sheets.
    display::SObject* stageRoot()
    {
        display::DisplayListIterator lists(core->player().movieContent().tree().lists(), false);
        display::DisplayList* list = lists.next();
        return list ? list->root() : nullptr;
    }
    TwoTextSnapshot twoTextSnapshot()
    {
        TwoTextSnapshot made;
        made.root = loadMovie(displaytest::kTwoStaticTexts);
        if (!made.root)
            return made;
        made.clip = static_cast<DisplayObject*>(vm::atomPointer(construct(Block::ClassId::Sprite, {})));
        made.clip->bindNode(made.root->firstChild);
        made.snapshot = static_cast<vm::VMObject*>(vm::atomPointer(get(made.clip, "textSnapshot")));
        return made;
    }
    // The movie's root clip; the movie stays loaded until the test ends.
    display::SObject* loadMovie(const std::string& body)
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse("version 10\nstage 200 200\n" + body + "showframe\n", writer, compression, error))
            throw std::logic_error(error);
        movie_ = std::make_unique<display::ScriptPlayer>(&movieServices_);
        movieServices_.root = movie_.get();
        movieServices_.tree.scriptQueries = &queries_;
        displaytest::deliver(*movie_, writer.build(compression));
        return movie_->displayObject();
    }
    display::ScriptPlayer* loadedMovie() const { return movie_.get(); }
    vm::ArrayObject* array(std::initializer_list<double> values)
    {
        vm::ArrayObject* made = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray(0);
        for (double value : values) {
            const vm::Atom atom = number(value);
            made->push(&atom, 1);
        }
        return made;
    }

    // The loads of IMG tags; it outlives them, as the fixture's tear-down ends them.
    ScriptedTransport transport;

private:
    DisplayObjectQueries queries_ {Block::ClassId::Sprite, Block::ClassId::SimpleButton};
    displaytest::RecordingPlayer movieServices_;
    std::unique_ptr<display::ScriptPlayer> movie_;
};

TEST_F(TextNativesTest, ANewFormatIsUnsetButForDisplayBlock)
{
    TextFormatObject* made = format();
    for (const char* name : {"align", "blockIndent", "bold", "bullet", "color", "font", "indent", "italic", "kerning",
                             "leading", "leftMargin", "letterSpacing", "rightMargin", "size", "tabStops", "target",
                             "underline", "url"})
        EXPECT_TRUE(vm::atomIsNull(get(made, name))) << name;
    EXPECT_EQ(textOf(get(made, "display")), "block");
}

TEST_F(TextNativesTest, FormatNumbersRoundToNearestEven)
{
    TextFormatObject* made = format();
    const struct {
        const char* property;
        double value;
        double expected;
    } cases[] = {{"size", 10.5, 10}, {"size", 13.5, 14}, {"leftMargin", 12.5, 12}, {"indent", -2.5, -2},
                 {"leading", 3.4, 3}, {"letterSpacing", 1.25, 1.25}};
    for (const auto& c : cases) {
        set(made, c.property, number(c.value));
        EXPECT_EQ(numberOf(get(made, c.property)), c.expected) << c.property << " " << c.value;
    }
    set(made, "size", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(get(made, "size")));

    set(made, "tabStops", array({10.4, 20.6})->toAtom());
    auto* stops = static_cast<vm::ArrayObject*>(vm::atomPointer(get(made, "tabStops")));
    ASSERT_EQ(stops->getLength(), 2u);
    EXPECT_EQ(numberOf(stops->getUintProperty(0)), 10);
    EXPECT_EQ(numberOf(stops->getUintProperty(1)), 21);
    // An empty list empties the stops and keeps them present; on a fresh format they stay absent.
    set(made, "tabStops", array({})->toAtom());
    EXPECT_EQ(static_cast<vm::ArrayObject*>(vm::atomPointer(get(made, "tabStops")))->getLength(), 0u);
    TextFormatObject* fresh = format();
    set(fresh, "tabStops", array({})->toAtom());
    EXPECT_TRUE(vm::atomIsNull(get(fresh, "tabStops")));
}

TEST_F(TextNativesTest, FormatAlignDisplayAndFontChecks)
{
    TextFormatObject* made = format();
    set(made, "align", string("center"));
    EXPECT_EQ(errorOf([&] { set(made, "align", string("CENTER")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(messageOf([&] { set(made, "align", string("CENTER")); }),
              "Error #2008: Parameter align must be one of the accepted values.");
    EXPECT_EQ(errorOf([&] { set(made, "align", string("start")); }), "ArgumentError: Error #2008");
    EXPECT_EQ(textOf(get(made, "align")), "center");
    set(made, "align", vm::kNullStringAtom);
    EXPECT_TRUE(vm::atomIsNull(get(made, "align")));

    set(made, "display", string("inline"));
    EXPECT_EQ(textOf(get(made, "display")), "inline");
    set(made, "display", string("table"));
    EXPECT_TRUE(vm::atomIsNull(get(made, "display")));
    EXPECT_EQ(errorOf([&] { set(made, "display", vm::kNullStringAtom); }), "TypeError: Error #2007");

    set(made, "font", string("Ari<al"));
    EXPECT_EQ(textOf(get(made, "font")), "Ari");
    const std::string seventy(70, 'x');
    set(made, "font", string(seventy.c_str()));
    EXPECT_EQ(textOf(get(made, "font")), std::string(64, 'x'));
}

TEST_F(TextNativesTest, TheConstructorSetsOnlyTheGivenArguments)
{
    auto* made = static_cast<TextFormatObject*>(vm::atomPointer(
        construct(Block::ClassId::TextFormat, {string("Arial"), core->intToAtom(12), vm::kNullObjectAtom, vm::kUndefinedAtom})));
    EXPECT_EQ(textOf(get(made, "font")), "Arial");
    EXPECT_EQ(numberOf(get(made, "size")), 12);
    EXPECT_TRUE(vm::atomIsNull(get(made, "color")));
    EXPECT_TRUE(vm::atomIsNull(get(made, "bold")));
}

TEST_F(TextNativesTest, ScrollVStaysBetweenOneAndMaxScrollV)
{
    TextFieldObject* made = field();
    set(made, "multiline", vm::kTrueAtom);
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "line\n";
    set(made, "text", string(lines.c_str()));
    const double maximum = numberOf(get(made, "maxScrollV"));
    ASSERT_GT(maximum, 1);
    int scrolls = 0;
    made->addEventListener(text("scroll"), scriptFunction([&](int32_t, vm::Atom*) { ++scrolls; }), false, 0, false);
    for (const auto& [value, expected] : std::vector<std::pair<int32_t, double>> {{0, 1}, {-3, 1}, {999, maximum}, {2, 2}}) {
        set(made, "scrollV", core->intToAtom(value));
        EXPECT_EQ(numberOf(get(made, "scrollV")), expected) << value;
    }
    EXPECT_EQ(scrolls, 2) << "only the moves to the last and to the second line scroll";
}

TEST_F(TextNativesTest, LineBreaksReadAsOneCarriageReturn)
{
    TextFieldObject* made = field();
    set(made, "text", string("a\r\nb\nc\rd"));
    EXPECT_EQ(textOf(get(made, "text")), "a\rb\rc\rd");
    EXPECT_EQ(numberOf(get(made, "length")), 7);
    EXPECT_EQ(errorOf([&] { set(made, "text", vm::kNullStringAtom); }), "TypeError: Error #2007");
}

TEST_F(TextNativesTest, GlyphSettingsClampAndUnknownNamesFallBack)
{
    TextFieldObject* made = field();
    set(made, "thickness", number(500));
    EXPECT_EQ(numberOf(get(made, "thickness")), 200);
    set(made, "sharpness", number(-1000));
    EXPECT_EQ(numberOf(get(made, "sharpness")), -400);
    // The automatic settings read as pixel fitting and, for version 8 content on, advanced.
    EXPECT_EQ(textOf(get(made, "gridFitType")), "pixel");
    EXPECT_EQ(textOf(get(made, "antiAliasType")), "advanced");
    set(made, "gridFitType", string("PIXEL"));
    EXPECT_EQ(textOf(get(made, "gridFitType")), "none");
    set(made, "gridFitType", string("subpixel"));
    EXPECT_EQ(textOf(get(made, "gridFitType")), "subpixel");
    set(made, "antiAliasType", string("ADVANCED"));
    EXPECT_EQ(textOf(get(made, "antiAliasType")), "normal");
    EXPECT_EQ(errorOf([&] { set(made, "gridFitType", vm::kNullStringAtom); }), "TypeError: Error #2007");
}

TEST_F(TextNativesTest, FlagsTypeAndAutoSize)
{
    TextFieldObject* made = field();
    EXPECT_EQ(textOf(get(made, "type")), "dynamic");
    set(made, "type", string("input"));
    EXPECT_EQ(textOf(get(made, "type")), "input");
    EXPECT_FALSE(made->richEdit().flags() & text::RichEdit::kReadOnly);
    EXPECT_EQ(errorOf([&] { set(made, "type", string("Input")); }), "ArgumentError: Error #2008");

    set(made, "selectable", vm::kFalseAtom);
    EXPECT_TRUE(made->richEdit().flags() & 0x1000);
    EXPECT_EQ(get(made, "selectable"), vm::kFalseAtom);

    set(made, "textColor", core->uintToAtom(0x123456));
    EXPECT_EQ(numberOf(get(made, "textColor")), 0x123456);
    EXPECT_EQ(made->richEdit().defaultCharFormat().color, 0xff123456u);

    set(made, "text", string("some text"));
    set(made, "autoSize", string("left"));
    EXPECT_EQ(textOf(get(made, "autoSize")), "left");
    get(made, "textWidth");
    const int32_t layouts = made->richEdit().layoutCount();
    set(made, "autoSize", string("left"));
    get(made, "textWidth");
    EXPECT_EQ(made->richEdit().layoutCount(), layouts);
    EXPECT_EQ(errorOf([&] { set(made, "autoSize", string("LEFT")); }), "ArgumentError: Error #2008");
}

TEST_F(TextNativesTest, FormatsOfRangesAndTheirErrors)
{
    TextFieldObject* empty = field();
    EXPECT_EQ(errorOf([&] { callMethod(empty, "getTextFormat", {core->intToAtom(0)}); }), "RangeError: Error #2006");
    auto* whole = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(empty, "getTextFormat", {})));
    EXPECT_TRUE(vm::atomIsNull(get(whole, "size")));
    EXPECT_EQ(textOf(get(whole, "display")), "block");

    TextFieldObject* made = field();
    set(made, "text", string("abcdef"));
    TextFormatObject* bold = format();
    set(bold, "bold", vm::kTrueAtom);
    set(bold, "size", core->intToAtom(20));
    callMethod(made, "setTextFormat", {bold->toAtom(), core->intToAtom(2), core->intToAtom(4)});

    auto* third = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getTextFormat", {core->intToAtom(3)})));
    EXPECT_EQ(get(third, "bold"), vm::kTrueAtom);
    EXPECT_EQ(numberOf(get(third, "size")), 20);
    auto* all = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getTextFormat", {})));
    EXPECT_TRUE(vm::atomIsNull(get(all, "bold")));
    EXPECT_EQ(numberOf(get(all, "size")) == 20, false);

    auto* runs = static_cast<vm::ArrayObject*>(vm::atomPointer(callMethod(made, "getTextRuns", {})));
    ASSERT_EQ(runs->getLength(), 3u);
    auto* middle = static_cast<vm::VMObject*>(vm::atomPointer(runs->getUintProperty(1)));
    EXPECT_EQ(numberOf(get(middle, "beginIndex")), 2);
    EXPECT_EQ(numberOf(get(middle, "endIndex")), 4);
    EXPECT_EQ(get(static_cast<vm::VMObject*>(vm::atomPointer(get(middle, "textFormat"))), "bold"), vm::kTrueAtom);
    EXPECT_EQ(static_cast<vm::ArrayObject*>(vm::atomPointer(callMethod(made, "getTextRuns", {core->intToAtom(5), core->intToAtom(5)})))->getLength(), 0u);
    EXPECT_EQ(errorOf([&] { callMethod(made, "getTextRuns", {core->intToAtom(10), core->intToAtom(5)}); }),
              "ArgumentError: Error #2005");
    EXPECT_EQ(messageOf([&] { callMethod(made, "getTextRuns", {core->intToAtom(10), core->intToAtom(5)}); }),
              "Error #2005: Parameter 0 is of the incorrect type. Should be type TextField.");

    // The default format decides new text; a later size-less format leaves the size alone.
    TextFormatObject* big = format();
    set(big, "size", core->intToAtom(30));
    set(made, "defaultTextFormat", big->toAtom());
    EXPECT_EQ(numberOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(made, "defaultTextFormat"))), "size")), 30);
}

TEST_F(TextNativesTest, ReplacingTextAndStyleSheets)
{
    TextFieldObject* made = field();
    set(made, "text", string("abcdef"));
    callMethod(made, "setSelection", {core->intToAtom(1), core->intToAtom(2)});
    callMethod(made, "replaceText", {core->intToAtom(5), core->intToAtom(2), string("x")});
    EXPECT_EQ(textOf(get(made, "text")), "abcdef");
    callMethod(made, "replaceText", {core->intToAtom(0), core->intToAtom(0), string("ab")});
    EXPECT_EQ(textOf(get(made, "text")), "ababcdef");
    // The old selection indexes come back unshifted.
    EXPECT_EQ(numberOf(get(made, "selectionBeginIndex")), 1);
    EXPECT_EQ(numberOf(get(made, "selectionEndIndex")), 2);
    callMethod(made, "appendText", {string("!")});
    EXPECT_EQ(textOf(get(made, "text")), "ababcdef!");

    set(made, "styleSheet", construct(Block::ClassId::TextFormat, {}));
    EXPECT_EQ(errorOf([&] { callMethod(made, "replaceText", {core->intToAtom(0), core->intToAtom(1), string("x")}); }),
              "Error: Error #2009");
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    EXPECT_EQ(errorOf([&] { callMethod(made, "appendText", {string("x")}); }), "Error: Error #2009");
    set(made, "styleSheet", vm::kNullObjectAtom);
    callMethod(made, "replaceText", {core->intToAtom(0), core->intToAtom(1), string("x")});
    EXPECT_EQ(textOf(get(made, "text")), "xbabcdef!");
}

TEST_F(TextNativesTest, RichTextIsWrittenAsOneElementPerRunAndReadBackInPlace)
{
    TextFieldObject* made = field();
    set(made, "text", string(" Hi & <bye> "));
    TextFormatObject* bold = format();
    set(bold, "bold", vm::kTrueAtom);
    set(bold, "size", number(14));
    callMethod(made, "setTextFormat", {bold->toAtom(), core->intToAtom(0), core->intToAtom(3)});
    const std::string written = textOf(callMethod(made, "getXMLText", {}));
    EXPECT_EQ(written.rfind("<skellanrichtext version=\"1\">", 0), 0u) << written;
    EXPECT_NE(written.find("<textformat font=\"Times Roman\" size=\"14\""), std::string::npos) << written;
    EXPECT_NE(written.find("bold=\"true\""), std::string::npos) << written;
    EXPECT_NE(written.find("display=\"block\">( Hi)</textformat>"), std::string::npos) << written;
    EXPECT_NE(written.find("( &amp; &lt;bye&gt; )</textformat>"), std::string::npos) << written;

    // Read into an empty field the text comes back with its runs, spaces at both ends kept.
    TextFieldObject* copy = field();
    callMethod(copy, "insertXMLText", {core->intToAtom(0), core->intToAtom(0), string(written.c_str())});
    EXPECT_EQ(textOf(get(copy, "text")), " Hi & <bye> ");
    auto* firstRun = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(copy, "getTextFormat", {core->intToAtom(1), core->intToAtom(2)})));
    EXPECT_EQ(get(firstRun, "bold"), vm::kTrueAtom);
    EXPECT_EQ(numberOf(get(firstRun, "size")), 14);
    auto* secondRun = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(copy, "getTextFormat", {core->intToAtom(5), core->intToAtom(6)})));
    EXPECT_EQ(get(secondRun, "bold"), vm::kFalseAtom);
    EXPECT_EQ(textOf(callMethod(copy, "getXMLText", {})), written);

    // A range given backwards is the same range; rich text without elements deletes it.
    callMethod(copy, "insertXMLText", {core->intToAtom(3), core->intToAtom(1),
                                       string("<skellanrichtext version=\"1\"><textformat>(o)</textformat></skellanrichtext>")});
    EXPECT_EQ(textOf(get(copy, "text")), " o & <bye> ");
    callMethod(copy, "insertXMLText", {core->intToAtom(2), core->intToAtom(11), string("<skellanrichtext version=\"1\"/>")});
    EXPECT_EQ(textOf(get(copy, "text")), " o");
}

TEST_F(TextNativesTest, PastingRichTextAnswersItsFailuresAndKeepsWithinMaxChars)
{
    TextFieldObject* made = field();
    set(made, "type", string("input"));
    set(made, "maxChars", core->intToAtom(5));
    set(made, "text", string("abc"));
    callMethod(made, "setSelection", {core->intToAtom(1), core->intToAtom(2)});

    const char* versionTwo = "<skellanrichtext version=\"2\"><textformat>(x)</textformat></skellanrichtext>";
    EXPECT_EQ(errorOf([&] { callMethod(made, "insertXMLText", {core->intToAtom(0), core->intToAtom(0), string(versionTwo)}); }),
              "Error: Error #2138");
    EXPECT_EQ(callInternal(made, "pasteRichText", {string(versionTwo)}), vm::kFalseAtom);
    EXPECT_EQ(callInternal(made, "pasteRichText", {string("<skellanrichtext version=\"1\"><textformat nothing=\"1\">(x)</textformat></skellanrichtext>")}),
              vm::kFalseAtom);
    EXPECT_EQ(textOf(get(made, "text")), "abc");
    EXPECT_EQ(errorOf([&] { callInternal(made, "pasteRichText", {vm::kNullStringAtom}); }), "TypeError: Error #2007");

    // Room for 1 + 2 characters: the first element is cut to three, the second finds no room.
    EXPECT_EQ(callInternal(made, "pasteRichText",
                           {string("<skellanrichtext version=\"1\"><textformat>(wxyz)</textformat><textformat>(q)</textformat></skellanrichtext>")}),
              vm::kTrueAtom);
    EXPECT_EQ(textOf(get(made, "text")), "awxyc");
    EXPECT_EQ(numberOf(get(made, "caretIndex")), 4);
    callMethod(made, "setSelection", {core->intToAtom(0), core->intToAtom(2)});
    EXPECT_EQ(textOf(callInternal(made, "copyRichText", {})), textOf(callMethod(made, "getXMLText", {core->intToAtom(0), core->intToAtom(2)})));
}

TEST_F(TextNativesTest, StyleSheetTextBecomesStylesAndTheirFormats)
{
    auto* sheet = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::StyleSheet, {})));
    callMethod(sheet, "parseCSS", {string("p { color: #FF0000; font-size: 12px; }\nh1, h2 { margin-left: 5 }")});
    auto* p = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "getStyle", {string("P")})));
    EXPECT_EQ(textOf(get(p, "color")), "#FF0000");
    EXPECT_EQ(textOf(get(p, "fontSize")), "12px");
    auto* format = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "transform", {p->toAtom()})));
    EXPECT_EQ(numberOf(get(format, "color")), 0xFF0000);
    EXPECT_EQ(numberOf(get(format, "size")), 12);
    EXPECT_EQ(get(format, "kerning"), vm::kFalseAtom);
    for (const char* unset : {"font", "bold", "italic", "underline", "align", "leftMargin", "indent", "leading", "letterSpacing"})
        EXPECT_TRUE(vm::atomIsNull(get(format, unset))) << unset;
    auto* h2 = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "getStyle", {string("h2")})));
    EXPECT_EQ(textOf(get(h2, "marginLeft")), "5 ");
    format = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "transform", {h2->toAtom()})));
    EXPECT_EQ(numberOf(get(format, "leftMargin")), 5);
    auto* names = static_cast<vm::ArrayObject*>(vm::atomPointer(get(sheet, "styleNames")));
    EXPECT_EQ(names->getLength(), 3u);

    EXPECT_EQ(numberOf(callInternal(sheet, "_parseColor", {string("#FF0000;")})), 0);
    EXPECT_EQ(numberOf(callInternal(sheet, "_parseColor", {string("#FF0000 ")})), 0xFF0000);
    EXPECT_EQ(textOf(callInternal(sheet, "_parseCSSFontFamily", {string("Arial, sans-serif")})), "Arial,_sans");
    EXPECT_TRUE(vm::atomIsNull(callInternal(sheet, "_parseCSSInternal", {string("p { color red }")})));
    EXPECT_EQ(errorOf([&] { static_cast<StyleSheetObject*>(sheet)->setStyles(number(5)); }), "ArgumentError: Error #2005");

    // Malformed text adds nothing; clear forgets every style.
    callMethod(sheet, "parseCSS", {string("q { color: red } r { color red }")});
    EXPECT_EQ(static_cast<vm::ArrayObject*>(vm::atomPointer(get(sheet, "styleNames")))->getLength(), 3u);
    callMethod(sheet, "clear", {});
    EXPECT_EQ(static_cast<vm::ArrayObject*>(vm::atomPointer(get(sheet, "styleNames")))->getLength(), 0u);
}

TEST_F(TextNativesTest, StylesAreStoredAsLowerCasedCopiesAndTransformedByTheirRules)
{
    auto* sheet = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::StyleSheet, {})));
    vm::VMObject* style = newObject();
    set(style, "fontSize", number(0));
    set(style, "marginLeft", string("0"));
    set(style, "kerning", vm::kTrueAtom);
    set(style, "fontWeight", string("bold"));
    set(style, "fontFamily", string("\"Times New Roman\", serif"));
    callMethod(sheet, "setStyle", {string("MixedCase"), style->toAtom()});
    auto* names = static_cast<vm::ArrayObject*>(vm::atomPointer(get(sheet, "styleNames")));
    ASSERT_EQ(names->getLength(), 1u);
    EXPECT_EQ(textOf(names->getUintProperty(0)), "mixedcase");
    // A copy: changing the caller's object changes nothing stored.
    set(style, "fontSize", number(30));
    auto* stored = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "getStyle", {string("MIXEDCASE")})));
    EXPECT_EQ(numberOf(get(stored, "fontSize")), 0);
    auto* format = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "transform", {stored->toAtom()})));
    EXPECT_TRUE(vm::atomIsNull(get(format, "size")));
    EXPECT_EQ(numberOf(get(format, "leftMargin")), 0);
    EXPECT_EQ(get(format, "kerning"), vm::kFalseAtom);
    EXPECT_EQ(get(format, "bold"), vm::kTrueAtom);
    EXPECT_EQ(textOf(get(format, "font")), "Times New Roman,_serif");

    // Never set: an empty object; a number as the style: nothing to transform.
    auto* never = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(sheet, "getStyle", {string("never")})));
    EXPECT_NE(never, nullptr);
    callMethod(sheet, "setStyle", {string("n"), number(5)});
    EXPECT_TRUE(vm::atomIsNull(callMethod(sheet, "transform", {vm::kNullObjectAtom})));

    EXPECT_EQ(errorOf([&] { callMethod(sheet, "setStyle", {vm::kNullStringAtom, style->toAtom()}); }), "TypeError: Error #1009");
    EXPECT_EQ(errorOf([&] { callMethod(sheet, "getStyle", {vm::kNullStringAtom}); }), "TypeError: Error #1009");
    vm::VMObject* centred = newObject();
    set(centred, "textAlign", string("center "));
    EXPECT_EQ(errorOf([&] { callMethod(sheet, "transform", {centred->toAtom()}); }), "ArgumentError: Error #2008");
}

TEST_F(TextNativesTest, AFieldWithAStyleSheetFormatsItsHtmlByTheSheetsStyles)
{
    auto* sheet = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::StyleSheet, {})));
    callMethod(sheet, "parseCSS", {string("p { font-size: 20px } .loud { font-weight: bold; color: #00FF00 }")});
    TextFieldObject* made = field();
    set(made, "styleSheet", sheet->toAtom());
    set(made, "htmlText", string("<p>calm <span class=\"loud\">LOUD</span></p>"));
    EXPECT_EQ(textOf(get(made, "text")), "calm LOUD");
    auto* calm = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getTextFormat", {core->intToAtom(0), core->intToAtom(1)})));
    EXPECT_EQ(numberOf(get(calm, "size")), 20);
    EXPECT_EQ(get(calm, "bold"), vm::kFalseAtom);
    auto* loud = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getTextFormat", {core->intToAtom(6), core->intToAtom(7)})));
    EXPECT_EQ(get(loud, "bold"), vm::kTrueAtom);
    EXPECT_EQ(numberOf(get(loud, "color")), 0x00FF00);

    // A changed style re-formats the field on the display list.
    display::SObject* root = stageRoot();
    ASSERT_NE(root, nullptr);
    made->node()->parent = root;
    made->node()->nextSibling = root->firstChild;
    root->firstChild = made->node();
    vm::VMObject* bigger = newObject();
    set(bigger, "fontSize", string("30"));
    callMethod(sheet, "setStyle", {string("p"), bigger->toAtom()});
    calm = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getTextFormat", {core->intToAtom(0), core->intToAtom(1)})));
    EXPECT_EQ(numberOf(get(calm, "size")), 30);
    root->firstChild = made->node()->nextSibling;
    made->node()->parent = nullptr;
    made->node()->nextSibling = nullptr;
}

TEST_F(TextNativesTest, LineQueriesCheckTheirIndexes)
{
    TextFieldObject* made = field();
    set(made, "multiline", vm::kTrueAtom);
    set(made, "text", string("one\ntwo"));
    EXPECT_EQ(numberOf(get(made, "numLines")), 2);
    EXPECT_EQ(textOf(callMethod(made, "getLineText", {core->intToAtom(1)})), "two");
    EXPECT_EQ(numberOf(callMethod(made, "getLineOffset", {core->intToAtom(1)})), 4);
    EXPECT_EQ(numberOf(callMethod(made, "getLineIndexOfChar", {core->intToAtom(7)})), -1);
    EXPECT_EQ(errorOf([&] { callMethod(made, "getLineLength", {core->intToAtom(-1)}); }), "RangeError: Error #2006");
    EXPECT_EQ(errorOf([&] { callMethod(made, "getLineMetrics", {core->intToAtom(2)}); }), "RangeError: Error #2006");
    auto* metrics = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getLineMetrics", {core->intToAtom(0)})));
    // Three characters of a 12-point half-em font, ascent 9 and descent 3.
    EXPECT_EQ(numberOf(get(metrics, "width")), 18);
    EXPECT_EQ(numberOf(get(metrics, "ascent")), 9);
    EXPECT_EQ(numberOf(get(metrics, "descent")), 3);
    EXPECT_EQ(textOf(callMethod(made, "getRawText", {})), "onetwo");

    // The second character of the second line: 6 pixels wide, one line down from the first.
    const auto boxOf = [&](int32_t index) {
        return static_cast<vm::VMObject*>(vm::atomPointer(callMethod(made, "getCharBoundaries", {core->intToAtom(index)})));
    };
    vm::VMObject* first = boxOf(0);
    vm::VMObject* box = boxOf(5);
    EXPECT_EQ(numberOf(get(box, "x")) - numberOf(get(first, "x")), 6);
    EXPECT_EQ(numberOf(get(box, "width")), 6);
    EXPECT_EQ(numberOf(get(box, "y")) - numberOf(get(first, "y")), numberOf(get(metrics, "height")));
    EXPECT_TRUE(vm::atomIsNull(callMethod(made, "getCharBoundaries", {core->intToAtom(7)})));
}

TEST_F(TextNativesTest, TextInputOnInputFieldsOnly)
{
    TextFieldObject* made = field();
    set(made, "text", string("ab"));
    EXPECT_FALSE(made->insertText(text("x")));
    EXPECT_EQ(textOf(get(made, "text")), "ab");

    set(made, "type", string("input"));
    callMethod(made, "setSelection", {core->intToAtom(2), core->intToAtom(2)});
    int changes = 0;
    made->addEventListener(text("change"), scriptFunction([&](int32_t, vm::Atom*) { ++changes; }), false, 0, false);
    EXPECT_TRUE(made->insertText(text("c")));
    EXPECT_EQ(textOf(get(made, "text")), "abc");
    EXPECT_EQ(changes, 1);

    // A composition stands in the field, with its own selection, until it is confirmed.
    EXPECT_FALSE(made->confirmComposition(text("x"))) << "no composition is open";
    EXPECT_TRUE(made->updateComposition(text("de"), 1, 2));
    EXPECT_EQ(textOf(get(made, "text")), "abcde");
    int32_t begin = 0, end = 0;
    ASSERT_TRUE(made->compositionRange(begin, end));
    EXPECT_EQ(begin, 3);
    EXPECT_EQ(end, 5);
    bool editable = false;
    ASSERT_TRUE(made->selectionRange(begin, end, editable));
    EXPECT_EQ(begin, 4);
    EXPECT_EQ(end, 5);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(made->confirmComposition(text("D")));
    EXPECT_EQ(textOf(get(made, "text")), "abcD");
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(made->compositionRange(begin, end));

    std::u16string range;
    EXPECT_TRUE(made->getTextInRange(1, 3, range));
    EXPECT_EQ(range, u"bc");
    EXPECT_FALSE(made->getTextInRange(3, 1, range));
    display::SRECT box;
    ASSERT_TRUE(made->getTextBounds(1, box));
    EXPECT_EQ(box.xmax - box.xmin, 6) << "a 12-point half-em character";
    EXPECT_FALSE(made->getTextBounds(9, box));

    made->addEventListener(text("textInput"), scriptFunction([&](int32_t, vm::Atom* argv) {
        static_cast<EventObject*>(vm::atomPointer(argv[1]))->preventDefault();
    }), false, 0, false);
    made->updateComposition(text("e"), 1, 1);
    EXPECT_FALSE(made->confirmComposition(text("e")));
    EXPECT_EQ(textOf(get(made, "text")), "abcD") << "a cancelled textInput keeps the text";
    EXPECT_EQ(changes, 2);
}

TEST_F(TextNativesTest, TextInteractionModeChangesAreToldOnce)
{
    TextFieldObject* made = field();
    // The getter is script's from API version 670 only.
    EXPECT_EQ(textOf(made->textInteractionMode()->toAtom()), "normal");
    std::vector<std::pair<bool, bool>> told;
    made->addEventListener(text("textInteractionModeChange"), scriptFunction([&](int32_t, vm::Atom* argv) {
        auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
        told.emplace_back(get(event, "bubbles") == vm::kTrueAtom, get(event, "cancelable") == vm::kTrueAtom);
    }), false, 0, false);
    made->richEdit().setInteractionMode(text::RichEdit::kInteractionSelection);
    made->richEdit().setInteractionMode(text::RichEdit::kInteractionSelection);
    EXPECT_EQ(textOf(made->textInteractionMode()->toAtom()), "selection");
    EXPECT_EQ(told, (std::vector<std::pair<bool, bool>>{{true, false}}));
}

// The events the engine raises run under the sampler's labels of their own.
TEST_F(TextNativesTest, ChangeAndScrollEventsRunUnderTheirSamplerLabels)
{
    struct Labels final : gc::SamplerHooks {
        bool sampling() const override { return true; }
        void takeDueSamples() override {}
        void enterPseudoFrame(const char* label) override
        {
            if (std::string(label).rfind("[text", 0) == 0)
                seen.push_back(label);
        }
        void leavePseudoFrame() override {}
        std::vector<std::string> seen;
    } labels;
    TextFieldObject* made = field();
    core->sampler = &labels;
    made->dispatchChange();
    made->dispatchScroll();
    core->sampler = nullptr;
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"[textChangeEvent]", "[textScrollEvent]"}));
}

// A TextField class whose symbol is a shape: the movie is invalid, and the shape stays a shape.
TEST_F(TextNativesTest, ATextFieldOnAnotherKindOfSymbolIsInvalidContent)
{
    display::SObject* root = loadMovie(R"(shape box
  fill solid #ff0000
  use fill0 1
  move 0 0
  line 20 0
end
place box 1 at 0 0
)");
    ASSERT_NE(root, nullptr);
    display::SObject* placed = root->firstChild;
    ASSERT_TRUE(placed && placed->character);
    auto* made = static_cast<TextFieldObject*>(TextFieldClass::createInstance(toplevel->playerClass(Block::ClassId::TextField)));
    made->bindNode(placed);
    EXPECT_NE(errorOf([&] { made->showOnNode(); }).find("Error #2136"), std::string::npos);
    vm::ClassClosure* invalidSwf = toplevel->playerClass(Block::ClassId::InvalidSWFError);
    ASSERT_NE(invalidSwf, nullptr);
    EXPECT_TRUE(toplevel->atomIsType(lastThrown, invalidSwf->instanceTraits()));
    EXPECT_TRUE(player->fatalError);
    EXPECT_EQ(placed->character->kind, display::SCharacter::Shape);
    EXPECT_EQ(placed->aux().editText, nullptr);
    made->unbindNode();
}

TEST_F(TextNativesTest, TextRendererSettings)
{
    vm::VMObject* renderer = toplevel->playerClass(Block::ClassId::TextRenderer);
    display::SObject* root = player->movieContent().displayRoot(nullptr);
    EXPECT_EQ(numberOf(get(renderer, "maxLevel")), 7);
    root->flags &= ~display::SObject::Changed;
    set(renderer, "maxLevel", core->intToAtom(5));
    EXPECT_EQ(numberOf(get(renderer, "maxLevel")), 7);
    EXPECT_FALSE(root->flags & display::SObject::Changed);
    set(renderer, "maxLevel", core->intToAtom(4));
    EXPECT_EQ(numberOf(get(renderer, "maxLevel")), 4);
    EXPECT_TRUE(root->flags & display::SObject::Changed);

    set(renderer, "displayMode", string("lcd"));
    EXPECT_EQ(textOf(get(renderer, "displayMode")), "crt");

    // The setting decides the fields' anti-aliasing unless it is "default".
    TextFieldObject* made = field();
    EXPECT_EQ(textOf(get(renderer, "antiAliasType")), "default");
    set(renderer, "antiAliasType", string("ON"));
    EXPECT_EQ(textOf(get(renderer, "antiAliasType")), "off");
    EXPECT_EQ(textOf(get(made, "antiAliasType")), "normal");
    set(renderer, "antiAliasType", string("on"));
    EXPECT_EQ(textOf(get(made, "antiAliasType")), "advanced");
    EXPECT_EQ(errorOf([&] { set(renderer, "antiAliasType", vm::kNullStringAtom); }), "TypeError: Error #2007");

    vm::ArrayObject* table = array({});
    const vm::Atom settings = construct(Block::ClassId::CSMSettings, {number(12), number(0.5), number(-0.5)});
    table->push(&settings, 1);
    callMethod(renderer, "setAdvancedAntiAliasingTable", {string("Arial"), string("bold"), string("light"), table->toAtom()});
    const auto& tables = static_cast<TextRendererClass*>(renderer)->tables();
    const auto found = tables.find({"Arial", 1, true});
    ASSERT_NE(found, tables.end());
    ASSERT_EQ(found->second.size(), 1u);
    EXPECT_EQ(found->second[0].insideCutoff, 0.5);

    const vm::Atom plain = construct(Block::ClassId::TextFormat, {});
    table->push(&plain, 1);
    EXPECT_EQ(errorOf([&] {
        callMethod(renderer, "setAdvancedAntiAliasingTable", {string("Arial"), string("bold"), string("dark"), table->toAtom()});
    }), "TypeError: Error #2005");
    EXPECT_EQ(messageOf([&] {
        callMethod(renderer, "setAdvancedAntiAliasingTable", {string("Arial"), string("bold"), string("dark"), table->toAtom()});
    }), "Error #2005: Parameter 4 is of the incorrect type. Should be type CSMSettings.");
    EXPECT_EQ(tables.count({"Arial", 1, false}), 0u);
}

// A bordered field of the square font showing four 20-pixel glyphs.
const std::string kPlacedField = std::string(displaytest::kSquareFont) + R"(edittext field bounds 0 2000 0 600 font boxes height 400 color #0000ffff maxlength 8 border outlines text "AAAA"
place field 1 at 1000 1000
)";

TEST_F(TextNativesTest, APlacedFieldTakesItsRecordAndShowsItsSelectionOnlyWhenItShouldBeSeen)
{
    display::SObject* root = loadMovie(kPlacedField);
    ASSERT_NE(root, nullptr);
    display::SObject* placed = root->firstChild;
    ASSERT_TRUE(placed && placed->character && placed->character->kind == display::SCharacter::EditText);
    // As the timeline makes it: bound to its node before its constructor runs.
    auto* made = static_cast<TextFieldObject*>(TextFieldClass::createInstance(toplevel->playerClass(Block::ClassId::TextField)));
    made->bindNode(placed);
    made->showOnNode();

    EXPECT_EQ(textOf(get(made, "text")), "AAAA");
    EXPECT_EQ(get(made, "border"), vm::kTrueAtom);
    EXPECT_EQ(get(made, "embedFonts"), vm::kTrueAtom);
    EXPECT_EQ(numberOf(get(made, "maxChars")), 8);
    auto* format = static_cast<vm::VMObject*>(vm::atomPointer(get(made, "defaultTextFormat")));
    EXPECT_EQ(textOf(get(format, "font")), "Boxes");
    EXPECT_EQ(numberOf(get(format, "size")), 20);
    EXPECT_EQ(numberOf(get(format, "color")), 0x0000ff);
    // Four glyphs one em (20 pixels) apart.
    EXPECT_EQ(numberOf(get(made, "textWidth")), 80);

    display::EditTextView* view = placed->aux().editText;
    ASSERT_NE(view, nullptr);
    // The record is not read-only: an input field, which alone takes the tab unless told.
    EXPECT_EQ(textOf(get(made, "type")), "input");
    EXPECT_TRUE(placed->isTabEnabled(nullptr));
    set(made, "type", string("dynamic"));
    EXPECT_FALSE(placed->isTabEnabled(nullptr));
    callMethod(made, "setSelection", {core->intToAtom(1), core->intToAtom(3)});
    display::EditTextPicture hidden;
    view->paint(hidden);
    EXPECT_EQ(hidden.glyphs.size(), 4u);
    EXPECT_TRUE(hidden.highlights.empty()) << "no focus, no alwaysShowSelection";
    set(made, "alwaysShowSelection", vm::kTrueAtom);
    display::EditTextPicture shown;
    view->paint(shown);
    ASSERT_EQ(shown.highlights.size(), 1u);
    EXPECT_EQ(shown.highlights[0].xmax - shown.highlights[0].xmin, 2 * 400);
    made->unbindNode();

    // Code of this movie finds its font by name and exact style.
    vm::MethodFrame frame;
    frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(25),
                                                        vm::VMCore::kApiVersionCount - 1, loadedMovie()));
    vm::VMObject* type = toplevel->playerClass(Block::ClassId::TextField);
    EXPECT_EQ(callMethod(type, "isFontCompatible", {string("Boxes"), string("regular")}), vm::kTrueAtom);
    EXPECT_EQ(callMethod(type, "isFontCompatible", {string("Boxes"), vm::kNullStringAtom}), vm::kTrueAtom);
    EXPECT_EQ(callMethod(type, "isFontCompatible", {string("Boxes"), string("bold")}), vm::kFalseAtom);
    EXPECT_EQ(callMethod(type, "isFontCompatible", {string(""), string("regular")}), vm::kFalseAtom);
    frame.exit(core);
}

TEST_F(TextNativesTest, ImgTagsMakeWhitePlaceholdersAndOnlyDisplayObjectSymbols)
{
    // Fields with nodes of the player's own, which take their image children with them.
    const auto scriptField = [&] {
        auto* made = static_cast<TextFieldObject*>(vm::atomPointer(construct(Block::ClassId::TextField, {})));
        made->richEdit().setDevice(new text::testing::HalfEmDevice(&made->richEdit()));
        return made;
    };
    TextFieldObject* made = scriptField();
    // A field made by script stands on a 100 x 100 pixel edit text node of its own.
    ASSERT_NE(made->node(), nullptr);
    EXPECT_EQ(made->node()->character->kind, display::SCharacter::EditText);
    EXPECT_NE(made->node()->aux().editText, nullptr);
    EXPECT_EQ(numberOf(get(made, "width")), 100);

    vm::VMObject* placeholder = made->createImagePlaceholder(2000, 1000);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(made->node()->firstChild, static_cast<DisplayObject*>(placeholder)->node());
    EXPECT_EQ(numberOf(get(placeholder, "width")), 100);
    EXPECT_EQ(numberOf(get(placeholder, "height")), 50);

    EXPECT_EQ(errorOf([&] { made->createImageSymbol(text("skellan.text.TextFormat"), nullptr); }), "TypeError: Error #2022");
    vm::VMObject* symbol = made->createImageSymbol(text("skellan.display.Sprite"), text("pic"));
    EXPECT_EQ(textOf(get(symbol, "name")), "pic");
    EXPECT_EQ(made->node()->firstChild, static_cast<DisplayObject*>(symbol)->node());
    vm::VMObject* video = made->createImageSymbol(text("skellan.media.Video"), nullptr, 2000, 1010);
    EXPECT_EQ(static_cast<VideoObject*>(video)->width(), 100) << "a Video takes the tag's size";
    EXPECT_EQ(static_cast<VideoObject*>(video)->height(), 50);

    // A symbol's timeline waits on its first frame unless its script started it.
    auto* loose = static_cast<MovieClipObject*>(vm::atomPointer(construct(Block::ClassId::MovieClip, {})));
    ASSERT_NE(loose->node()->timeline, nullptr);
    EXPECT_TRUE(loose->node()->timeline->playing()) << "a clip of its own plays";
    auto* held = static_cast<MovieClipObject*>(made->createImageSymbol(text("skellan.display.MovieClip"), nullptr));
    EXPECT_FALSE(held->node()->timeline->playing());
    EXPECT_EQ(held->timelineFrame(), 1);
    const struct {
        const char* method;
        bool starts;
    } natives[] = {{"gotoAndStop", false}, {"stop", false}, {"gotoAndPlay", true}, {"play", true}};
    for (const auto& native : natives) {
        auto* clip = static_cast<MovieClipObject*>(vm::atomPointer(construct(Block::ClassId::MovieClip, {})));
        if (std::string(native.method) == "play" || std::string(native.method) == "stop")
            callMethod(clip, native.method, {});
        else
            callMethod(clip, native.method, {core->intToAtom(1)});
        EXPECT_EQ(clip->startedByScript(), native.starts) << native.method;
    }

    // Read from HTML, a tag whose source cannot load gets a placeholder of its size, and one whose
    // class is no display object reports its error without stopping the text.
    TextFieldObject* html = scriptField();
    set(html, "htmlText", string("a<img src='file:///etc/hosts' width='40' height='30'>b<img src='skellan.text.TextFormat'>c"));
    EXPECT_EQ(textOf(get(html, "text")), "abc");
    ASSERT_NE(html->node()->firstChild, nullptr);
    EXPECT_EQ(html->node()->firstChild->nextSibling, nullptr);
    EXPECT_EQ(numberOf(get(DisplayObject::of(html->node()->firstChild), "width")), 40);

    // Text set again brings its own images in place of the old ones; plain text has none.
    set(html, "htmlText", string("<img src='file:///etc/hosts' width='10' height='10'>x"));
    ASSERT_NE(html->node()->firstChild, nullptr);
    EXPECT_EQ(html->node()->firstChild->nextSibling, nullptr);
    EXPECT_EQ(numberOf(get(DisplayObject::of(html->node()->firstChild), "width")), 10);
    set(html, "text", string("plain"));
    EXPECT_EQ(html->node()->firstChild, nullptr);
    // Removing what is not an image of the field is reported, never thrown.
    traces.clear();
    html->removeImageChild(made);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("#2025"), std::string::npos) << traces[0];
}

// An IMG source that names no class loads through a Loader of its own, named by the tag's id, with
// the Loader's checks; only web and relative URLs are asked for, and every refusal is traced.
TEST_F(TextNativesTest, ImgSourcesLoadOnlyWebAndRelativeUrlsThroughTheirOwnLoaders)
{
    services.transport = &transport;
    auto* made = static_cast<TextFieldObject*>(vm::atomPointer(construct(Block::ClassId::TextField, {})));
    made->richEdit().setDevice(new text::testing::HalfEmDevice(&made->richEdit()));
    set(made, "htmlText", string("<img src='photo.png' id='pic' width='40' height='30'>"
                                 "<img src='HTTPS://example.com/a.png'><img src='javascript:alert(1)' width='20' height='20'>"
                                 "<img src=' data:image/png;base64,AA' width='20' height='20'>"));
    ASSERT_EQ(transport.requests.size(), 2u);
    EXPECT_NE(transport.requests[0].url.find("photo.png"), std::string::npos) << transport.requests[0].url;
    EXPECT_EQ(transport.requests[1].url, "HTTPS://example.com/a.png");
    vm::VMObject* pic = made->getImageReference(text("pic"));
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic, vm::atomPointer(callMethod(made, "getImageReference", {string("pic")})));
    EXPECT_EQ(numberOf(get(pic, "numChildren")), 0);
    int children = 0;
    for (display::SObject* child = made->node()->firstChild; child; child = child->nextSibling)
        ++children;
    EXPECT_EQ(children, 4) << "two loaders and two placeholders";
    const auto refusals = std::count_if(traces.begin(), traces.end(),
                                        [](const std::string& line) { return line.find("IMG") != std::string::npos; });
    EXPECT_EQ(refusals, 2);

    // Without a transport the Loader refuses to start: the refusal is traced too.
    services.transport = nullptr;
    traces.clear();
    EXPECT_NE(made->createImageLoader(text("b.png"), nullptr, false), nullptr);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("#2032"), std::string::npos) << traces[0];
    EXPECT_EQ(errorOf([&] { made->createImageLoader(nullptr, nullptr, false); }), "TypeError: Error #2007");
}

TEST_F(TextNativesTest, TextSnapshotRangesEndBeforeTheirEndIndex)
{
    const auto [root, clip, snapshot] = twoTextSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(numberOf(get(snapshot, "charCount")), 4);
    EXPECT_EQ(textOf(callMethod(snapshot, "getText", {core->intToAtom(1), core->intToAtom(3)})), "BB");
    EXPECT_EQ(numberOf(callMethod(snapshot, "findText", {core->intToAtom(0), string("ba"), vm::kFalseAtom})), 2);
    EXPECT_EQ(errorOf([&] { callMethod(snapshot, "findText", {core->intToAtom(0), vm::kNullStringAtom, vm::kFalseAtom}); }),
              "TypeError: Error #2007");

    callMethod(snapshot, "setSelected", {core->intToAtom(3), core->intToAtom(4), vm::kTrueAtom});
    EXPECT_EQ(callMethod(snapshot, "getSelected", {core->intToAtom(3), core->intToAtom(4)}), vm::kTrueAtom);
    EXPECT_EQ(callMethod(snapshot, "getSelected", {core->intToAtom(2), core->intToAtom(3)}), vm::kFalseAtom);
    EXPECT_EQ(textOf(callMethod(snapshot, "getSelectedText", {vm::kFalseAtom})), "A");

    callMethod(snapshot, "setSelectColor", {core->uintToAtom(0x12345678)});
    const display::SObject* second = root->firstChild->firstChild->nextSibling;
    ASSERT_TRUE(second && second->aux().textSelection);
    EXPECT_EQ(second->aux().textSelection->color(), 0xff345678u);
    clip->unbindNode();
}

// Placed static text reaches script as a StaticText holding its text; script cannot make one.
TEST_F(TextNativesTest, PlacedStaticTextIsAStaticTextWithItsText)
{
    display::SObject* root = loadMovie(displaytest::kTwoStaticTexts);
    ASSERT_NE(root, nullptr);
    display::SObject* first = root->firstChild->firstChild;
    ASSERT_NE(first, nullptr);
    auto& api = static_cast<PlayerScriptApi&>(coreServices());
    ASSERT_NE(api.constructDisplayObject(toplevel, first), nullptr);
    DisplayObject* placed = DisplayObject::of(first);
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(toplevel->atomIsType(placed->toAtom(), toplevel->playerClassTraits(Block::ClassId::StaticText)));
    EXPECT_EQ(textOf(get(placed, "text")), "AB");
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::StaticText, {}); }), "ArgumentError: Error #2012");
}

TEST_F(TextNativesTest, TextSnapshotHitTestsAndDescribesItsGlyphs)
{
    const auto [root, clip, snapshot] = twoTextSnapshot();
    ASSERT_NE(snapshot, nullptr);
    // The first glyph of "AB" covers x 0.5..12.2, y 2.4..23.9 pixels.
    EXPECT_EQ(numberOf(callMethod(snapshot, "hitTestTextNearPos", {core->intToAtom(5), core->intToAtom(10)})), 0);
    EXPECT_EQ(numberOf(callMethod(snapshot, "hitTestTextNearPos", {core->intToAtom(5), core->intToAtom(60)})), -1);

    auto* runs = static_cast<vm::VMObject*>(vm::atomPointer(callMethod(snapshot, "getTextRunInfo", {core->intToAtom(0), core->intToAtom(1)})));
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(numberOf(get(runs, "length")), 2);
    auto* first = static_cast<vm::VMObject*>(vm::atomPointer(runs->getUintProperty(0)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(textOf(get(first, "font")), "Tiny");
    EXPECT_EQ(numberOf(get(first, "height")), 20);
    EXPECT_EQ(numberOf(get(first, "matrix_tx")), 0.5);
    EXPECT_EQ(numberOf(get(first, "matrix_a")), 1);
    EXPECT_EQ(numberOf(get(first, "corner0x")), 0.5);
    clip->unbindNode();
}

// First-generation text formats measure in a field of the root movie's fonts: "Boxes" gives each
// "A" a full em, 20 pixels at size 20.
TEST_F(TextNativesTest, TextExtentsAreMeasuredWithTheRootMoviesFonts)
{
    display::ScriptPlayer* movie = nullptr;
    RichEditTextMeasure measure([&movie] { return movie; });
    legacy::LegacyTextFormat boxes;
    boxes.setFont(u"Boxes");
    boxes.size = 20;
    boxes.setMask = legacy::LegacyTextFormat::kFont | legacy::LegacyTextFormat::kSize;
    legacy::LegacyTextMeasure::Extent extent;
    EXPECT_FALSE(measure.measure(boxes, u"AAAA", 0, 8, extent)) << "no movie, no fonts";

    ASSERT_NE(loadMovie(displaytest::kSquareFont), nullptr);
    movie = loadedMovie();
    ASSERT_TRUE(measure.measure(boxes, u"AAAA", 0, 8, extent));
    EXPECT_EQ(extent.width, 4 * 400);
    EXPECT_GT(extent.ascent, 0);
    const int32_t oneLine = extent.height;
    EXPECT_GE(oneLine, extent.ascent + extent.descent);
    // Wrapped at 50 pixels, the two words take two lines of the same width.
    ASSERT_TRUE(measure.measure(boxes, u"AA AA", 1000, 8, extent));
    EXPECT_EQ(extent.width, 2 * 400);
    EXPECT_GT(extent.height, oneLine);
}

// A text field's width and height resize its box and lay its text out again; its scale stays 1.
TEST_F(TextNativesTest, WidthAndHeightResizeTheFieldsBox)
{
    auto* made = static_cast<TextFieldObject*>(vm::atomPointer(construct(Block::ClassId::TextField, {})));
    ASSERT_NE(made->node(), nullptr);
    set(made, "wordWrap", vm::kTrueAtom);
    set(made, "text", string("one two three four"));
    get(made, "textWidth");
    const int32_t layouts = made->richEdit().layoutCount();
    set(made, "width", number(380));
    set(made, "height", number(42));
    EXPECT_EQ(numberOf(get(made, "scaleX")), 1);
    EXPECT_EQ(numberOf(get(made, "scaleY")), 1);
    EXPECT_EQ(numberOf(get(made, "width")), 380);
    EXPECT_EQ(numberOf(get(made, "height")), 42);
    const display::SRECT box = made->richEdit().bounds();
    EXPECT_EQ(box.xmax - box.xmin, 380 * 20);
    EXPECT_EQ(box.ymax - box.ymin, 42 * 20);
    get(made, "textWidth");
    EXPECT_GT(made->richEdit().layoutCount(), layouts) << "the text is laid out for the new box";
    // A negative extent leaves the box alone.
    set(made, "width", number(-5));
    EXPECT_EQ(made->richEdit().bounds().xmax - made->richEdit().bounds().xmin, 380 * 20);
}

} // namespace
} // namespace api::testing
