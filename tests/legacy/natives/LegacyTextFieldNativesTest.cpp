#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyTextFields.h"
#include "platform/host/testing/PrivateFonts.h"
#include "player/core/LegacyRuntime.h"
#include "tests/legacy/natives/LegacyNativesFixture.h"
#include "text/field/FieldView.h"
#include "text/field/RichEdit.h"
#include "text/field/Utf16Text.h"
#include "text/natives/TextEngineGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace legacy {
namespace {

using player::LegacyRuntime;

// Fields the timeline places: one showing "one", one bound to the root's variable "v"; and an
// empty clip to make fields on.
const char* const kFieldMovie = "version 8\nstage 200 100\nrate 30\n"
                                "edittext label bounds 0 2000 0 400 height 240 color #000000ff multiline border text \"one\"\n"
                                "edittext bound bounds 0 2000 0 400 height 240 color #000000ff variable \"v\" text \"0\"\n"
                                "sprite holder\n  showframe\nend\n"
                                "place label 6 name \"label\" at 0 0\nplace bound 7 name \"bound\" at 0 500\n"
                                "place holder 8 name \"holder\" at 0 0\nshowframe\n";

class LegacyTextFieldTest : public testing::LegacyNativesFixture {
protected:
    void SetUp() override
    {
        // Before fontconfig starts in this process: the fields measure with the test's fonts.
        ASSERT_TRUE(platform::host::testing::usePrivateFonts());
        LegacyNativesFixture::SetUp();
    }
    void TearDown() override
    {
        // The fields go with their nodes, then the fonts they measured with.
        player.unloadLevel(0);
        text::TextEngineGlobals::shared().stop();
        LegacyNativesFixture::TearDown();
    }
    const char* movieText() const override { return kFieldMovie; }

    display::SObject* named(display::SObject* parent, const char* name)
    {
        for (display::SObject* node = parent->firstChild; node; node = node->nextSibling)
            if (node->hasName && node->name == name)
                return node;
        return nullptr;
    }
    display::SObject* root() { return player.levels->displayObject(); }
    // The script object of a field, made a text field by its constructor.
    ScriptObject* field(display::SObject* node)
    {
        ScriptObject* object = runtime().clipObject(node);
        object->setKind(ScriptObject::kPlain);
        call(104, 0, object, {}, true);
        return object;
    }
    ScriptAtom get(ScriptObject* object, int property) { return call(104, 2 * property + 1, object, {}); }
    void set(ScriptObject* object, int property, ScriptAtom value) { call(104, 2 * property + 2, object, {value}); }
};

// Property numbers, in the list's order.
enum Property { kScroll, kMaxScroll, kBorderColor, kBackgroundColor, kTextColor, kTabIndex, kAutoSize, kText, kType,
                kHtmlText, kVariable, kHScroll, kMaxHScroll, kMaxChars, kEmbedFonts, kHtml, kBorder, kBackground,
                kWordWrap, kPassword, kMultiline, kSelectable, kLength, kBottomScroll, kTextWidth, kTextHeight,
                kRestrict, kCondenseWhite, kMouseWheelEnabled, kStyleSheet };

TEST_F(LegacyTextFieldTest, TimelineFieldsShowTheirEngineAndAnswerItsProperties)
{
    display::SObject* node = named(root(), "label");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(runtime().textFields().find(node), nullptr) << "a placed first-generation field has its engine";
    EXPECT_EQ(node->aux().editText, static_cast<display::EditTextView*>(runtime().textFields().find(node)->view.get()))
        << "and the node shows it";
    ScriptObject* label = field(node);
    EXPECT_EQ(shown(get(label, kText)), "one");
    EXPECT_EQ(shown(get(label, kMultiline)), "true");
    EXPECT_EQ(shown(get(label, kBorder)), "true");
    EXPECT_EQ(shown(get(label, kTabIndex)), "undefined");
    EXPECT_EQ(shown(get(label, kMaxChars)), "null");
    EXPECT_EQ(shown(get(label, kVariable)), "null");

    struct Case {
        Property property;
        ScriptAtom written;
        const char* read;
    } const cases[] = {
        {kAutoSize, ScriptAtom::makeBool(true), "left"},
        {kAutoSize, ScriptAtom::makeBool(false), "none"},
        {kAutoSize, text("CENTER"), "center"},
        {kAutoSize, text("middle"), "none"},
        {kBorderColor, number(0x123456), "1193046"},
        {kBackgroundColor, number(0x7F123456), "1193046"},
        {kTabIndex, number(4), "4"},
        {kTabIndex, ScriptAtom::null(), "undefined"},
        {kMaxChars, number(3), "3"},
        {kMaxChars, ScriptAtom::undefined(), "null"},
        {kType, text("DYNAMIC"), "dynamic"},
        {kType, text("static"), "dynamic"},
        {kType, text("input"), "input"},
        {kSelectable, ScriptAtom::makeBool(false), "false"},
        {kPassword, number(1), "true"},
        {kMouseWheelEnabled, ScriptAtom::makeBool(true), "undefined"},
        {kRestrict, text("a-z"), "a-z"},
        {kRestrict, ScriptAtom::null(), "null"},
        {kText, text("two"), "two"},
        {kLength, number(9), "3"},
    };
    for (const Case& each : cases) {
        set(label, each.property, each.written);
        EXPECT_EQ(shown(get(label, each.property)), each.read) << "property " << each.property;
    }
    text::RichEdit& edit = *runtime().textFields().find(node)->edit;
    EXPECT_EQ(edit.backgroundColor(), 0xFF123456u) << "colours are stored opaque";
    EXPECT_TRUE(edit.flags() & text::RichEdit::kNotSelectable) << "selectable is the inverted bit";
}

TEST_F(LegacyTextFieldTest, ScrollStaysBetweenTheFirstAndTheLastLine)
{
    ScriptObject* label = field(named(root(), "label"));
    set(label, kText, text("1\r2\r3\r4\r5\r6\r7\r8"));
    const double last = runtime().toNumber(get(label, kMaxScroll), false);
    ASSERT_GT(last, 1) << "eight lines do not fit a field one line high";
    struct Case {
        double written;
        double read;
    } const cases[] = {{3, 3}, {0, 1}, {-4, 1}, {1000, last}, {last, last}};
    for (const Case& each : cases) {
        set(label, kScroll, number(each.written));
        EXPECT_EQ(runtime().toNumber(get(label, kScroll), false), each.read) << each.written;
    }
}

TEST_F(LegacyTextFieldTest, FieldsMadeByScriptAreRemovedByTheirMethodAndTimelineFieldsStay)
{
    runtime().actionContextVersion = 8;
    display::SObject* holder = named(root(), "holder");
    ScriptObject* clip = runtime().clipObject(holder);
    EXPECT_EQ(call(104, 200, clip, {text("short"), number(1), number(0), number(0), number(10)}), ScriptAtom::undefined());
    EXPECT_EQ(holder->firstChild, nullptr) << "five arguments make nothing";

    const ScriptAtom made = call(104, 200, clip, {text("made"), number(5), number(10), number(20), number(100), number(50)});
    display::SObject* node = named(holder, "made");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(LegacyRuntime::toDisplayObject(made), node) << "version 8 content gets the new field";
    EXPECT_EQ(node->depth, 5 + 16384);
    EXPECT_EQ(node->matrix.tx, 200);
    EXPECT_EQ(node->matrix.ty, 400);
    ScriptObject* script = field(node);
    EXPECT_EQ(shown(call(104, 106, script, {})), "5");
    EXPECT_EQ(shown(get(script, kType)), "dynamic");
    EXPECT_EQ(runtime().textFields().find(node)->edit->bounds().xmax, 2000);

    ScriptObject* label = field(named(root(), "label"));
    call(104, 103, label, {});
    EXPECT_NE(named(root(), "label"), nullptr) << "a timeline field stays";
    call(104, 103, script, {});
    EXPECT_EQ(named(holder, "made"), nullptr) << "a field made by script goes";
    EXPECT_EQ(shown(get(script, kText)), "undefined") << "its object reaches nothing";
}

TEST_F(LegacyTextFieldTest, EditsKeepTheSelectionAndBadRangesChangeNothing)
{
    ScriptObject* label = field(named(root(), "label"));
    set(label, kText, text("abcdef"));
    text::RichEdit& edit = *runtime().textFields().find(named(root(), "label"))->edit;
    edit.setSelection(5, 4);
    call(104, 107, label, {number(3), number(2), text("X")});
    call(104, 107, label, {number(-1), number(2), text("X")});
    call(104, 107, label, {number(1), number(2)});
    EXPECT_EQ(shown(get(label, kText)), "abcdef");
    call(104, 107, label, {number(1), number(3), text("XYZ")});
    EXPECT_EQ(shown(get(label, kText)), "aXYZdef");
    EXPECT_EQ(edit.selectionBegin(), 4) << "the saved selection comes back, smaller end first";
    EXPECT_EQ(edit.selectionEnd(), 5);
    edit.setSelection(0, 1);
    call(104, 100, label, {text("q")});
    EXPECT_EQ(shown(get(label, kText)), "qXYZdef");
}

TEST_F(LegacyTextFieldTest, SelectionReadsTheFocusedFieldAndScriptMovesTheFocusByPath)
{
    ScriptObject* label = field(named(root(), "label"));
    set(label, kText, text("abcdef"));
    field(named(root(), "bound"));
    auto focusPath = [&] { return shown(call(600, 3, nullptr, {})); };
    EXPECT_EQ(runtime().toNumber(call(600, 0, nullptr, {}), true), -1) << "no field has the focus";
    EXPECT_EQ(focusPath(), "null");

    EXPECT_EQ(call(600, 4, nullptr, {text("_level0.label")}), ScriptAtom::makeBool(true));
    EXPECT_EQ(focusPath(), "_level0.label");
    call(600, 5, nullptr, {number(4), number(1)});
    EXPECT_EQ(runtime().toNumber(call(600, 0, nullptr, {}), true), 1);
    EXPECT_EQ(runtime().toNumber(call(600, 1, nullptr, {}), true), 4);
    call(600, 5, nullptr, {number(2)});
    EXPECT_EQ(runtime().toNumber(call(600, 1, nullptr, {}), true), 4) << "a selection needs both ends";

    EXPECT_EQ(call(600, 4, nullptr, {text("_level0.v")}), ScriptAtom::makeBool(true)) << "a variable path focuses its bound field";
    EXPECT_EQ(focusPath(), "_level0.bound");
    runtime().actionContextVersion = 5;
    EXPECT_EQ(focusPath(), "_level0.v") << "old content names a bound field by its variable";
    runtime().actionContextVersion = -1;
    EXPECT_EQ(call(600, 4, nullptr, {text("holder")}), ScriptAtom::makeBool(false)) << "a clip without button events";
    EXPECT_EQ(focusPath(), "_level0.bound");
    runtime().clipObject(named(root(), "holder"))->setMemberByName("focusEnabled", ScriptAtom::makeBool(true));
    EXPECT_EQ(call(600, 4, nullptr, {text("holder")}), ScriptAtom::makeBool(true));
    EXPECT_EQ(focusPath(), "_level0.holder");
    EXPECT_EQ(runtime().toNumber(call(600, 2, nullptr, {}), true), -1);
    EXPECT_EQ(call(600, 4, nullptr, {ScriptAtom::null()}), ScriptAtom::makeBool(true));
    EXPECT_EQ(focusPath(), "null");
}

TEST_F(LegacyTextFieldTest, ABoundFieldFollowsItsVariable)
{
    display::SObject* node = named(root(), "bound");
    ScriptObject* bound = field(node);
    EXPECT_EQ(shown(get(bound, kVariable)), "v");
    runtime().setVariableText(root(), "v", "seven");
    EXPECT_EQ(shown(get(bound, kText)), "seven") << "the field reads its variable before it answers";
    set(bound, kText, text("eight"));
    std::string value;
    ASSERT_TRUE(runtime().getVariableText(root(), "v", value));
    EXPECT_EQ(value, "eight") << "and writes its text back";
    set(bound, kVariable, ScriptAtom::null());
    runtime().setVariableText(root(), "v", "nine");
    EXPECT_EQ(shown(get(bound, kText)), "eight") << "unbound, it keeps its text";
}

// Without script touching the field: what the frame's script stored shows when the frame ends, what
// the user types is stored in the variable and stays, and deleting the variable empties the field.
TEST_F(LegacyTextFieldTest, ABoundFieldShowsItsVariableAtTheFramesEndAndStoresWhatIsTyped)
{
    display::SObject* node = named(root(), "bound");
    text::RichEdit& edit = *runtime().textFields().find(node)->edit;
    auto shownText = [&edit] { return text::Utf16Text::toUtf8(edit.text()); };
    auto endFrame = [this] { player.movieContent().advanceTimelines(nullptr, false); };
    ScriptObject* clip = runtime().clipObject(root());
    endFrame();
    EXPECT_EQ(shownText(), "0") << "a missing variable leaves the field's own text";

    clip->setMemberByName("v", number(42));
    EXPECT_EQ(shownText(), "0") << "until the frame ends";
    endFrame();
    EXPECT_EQ(shownText(), "42");

    runtime().defineNativeFunction(clip, "v_changed", [](LegacyNativeCall& call) {
        call.thisObject->setMemberByName("heard", call.thisObject->getMember("v"));
    }, 0);
    edit.setSelection(2, 2);
    ASSERT_TRUE(edit.keyInput('7', false, false));
    player.movieContent().fieldEdited(node);
    EXPECT_EQ(shown(clip->getMember("v")), "427");
    EXPECT_EQ(shown(clip->getMember("heard")), "427") << "v_changed runs after the variable took the text";
    endFrame();
    EXPECT_EQ(shownText(), "427") << "the stored text shows as it was typed";

    ASSERT_TRUE(clip->deleteMember(runtime().name("v")));
    endFrame();
    EXPECT_EQ(shownText(), "") << "a deleted variable empties its field";
    clip->setMemberByName("other", number(1));
    edit.setText("kept", false);
    endFrame();
    EXPECT_EQ(shownText(), "kept") << "and is missing like one never set";
}

TEST_F(LegacyTextFieldTest, FormatsAndStyleSheets)
{
    ScriptObject* label = field(named(root(), "label"));
    ScriptObject* format = LegacyContext::asObject(call(104, 104, label, {}));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->kind(), ScriptObject::kTextFormat);
    EXPECT_NE(runtime().textFormatOf(format), nullptr);
    // One character at the last index there is: past the text, and no overflow making its end.
    EXPECT_NE(LegacyContext::asObject(call(104, 101, label, {number(2147483647)})), nullptr);
    call(104, 102, label, {number(2147483647), LegacyContext::objectAtom(format)});
    EXPECT_EQ(shown(get(label, kText)), "one");

    ScriptObject* sheet = constructed(113, 0, runtime().newScriptObject(), {});
    set(label, kStyleSheet, LegacyContext::objectAtom(sheet));
    EXPECT_EQ(get(label, kStyleSheet), LegacyContext::objectAtom(sheet));
    call(104, 100, label, {text("typed")});
    call(104, 107, label, {number(0), number(1), text("typed")});
    EXPECT_EQ(shown(get(label, kText)), "one") << "styled text takes no edits";
    display::SObject* node = named(root(), "label");
    node->flags &= ~display::SObject::Changed;
    call(113, 100, sheet, {});
    EXPECT_TRUE(node->flags & display::SObject::Changed) << "the sheet's fields take it again";
    set(label, kStyleSheet, number(1));
    EXPECT_EQ(get(label, kStyleSheet), ScriptAtom::undefined());
    call(104, 100, label, {text("typed")});
    EXPECT_NE(shown(get(label, kText)), "one");
}

// `fc-list : family` under the fonts of the test: every name of every face, once.
std::set<std::string> fontconfigFamilies()
{
    std::set<std::string> names;
    FILE* pipe = popen("fc-list : family 2>/dev/null", "r");
    if (!pipe)
        return names;
    std::string output;
    char buffer[4096];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    pclose(pipe);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream parts(line);
        for (std::string name; std::getline(parts, name, ',');)
            if (!name.empty())
                names.insert(name);
    }
    return names;
}

TEST_F(LegacyTextFieldTest, TheDeviceFontListHoldsTheFontconfigFamiliesWithoutRegardToCase)
{
    const std::set<std::string> expected = fontconfigFamilies();
    ASSERT_FALSE(expected.empty()) << "fc-list lists the test's fonts";
    ScriptObject* list = LegacyContext::asObject(call(104, 201, nullptr, {}));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->getLength(); ++i) {
        ScriptAtom value;
        runtime().getMemberByName(list, std::to_string(i).c_str(), value);
        names.push_back(runtime().toText(value));
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());
    const auto folded = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return name;
    };
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); }));
}

}  // namespace
}  // namespace legacy
