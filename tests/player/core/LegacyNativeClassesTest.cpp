#include "legacy/ExternalInterfaceRegistry.h"
#include "legacy/LegacyTextFormat.h"
#include "legacy/LegacyTextMeasure.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

// The XML classes as first-generation content builds them from the natives of class 253, and
// TextFormat from class 110.
class LegacyNativeClassesTest : public ::testing::Test {
protected:
    LegacyNativeClassesTest() : runtime(stage, 8)
    {
        xmlNode = defineClass("XMLNode", 0, nullptr);
        for (auto [method, name] : {std::pair {1, "cloneNode"}, {3, "insertBefore"}, {4, "appendChild"}, {5, "hasChildNodes"},
                                    {6, "toString"}})
            member(xmlNode, "prototype")->setMemberByName(name, LegacyRuntime::objectValue(native(253, method)));
        xml = defineClass("XML", 9, member(xmlNode, "prototype"));
        for (auto [method, name] : {std::pair {10, "createElement"}, {12, "parseXML"}})
            member(xml, "prototype")->setMemberByName(name, LegacyRuntime::objectValue(native(253, method)));
        loadVars = defineClass("LoadVars", 13, nullptr);
    }

    ScriptObject* defineTextFormat(const char* name) { return defineClass(name, 0, nullptr, 110); }

    // The function called with the arguments; the constructed object when constructing.
    ScriptAtom run(ScriptObject* thisObject, ScriptObject* function, std::initializer_list<ScriptAtom> arguments, bool construct = false)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime.push(*argument);
        // A construction names its class as a value, as the new action does: with an explicit function
        // object it would run on the given this instead of a new object.
        if (construct)
            runtime.callLegacyFunction(thisObject, nullptr, LegacyRuntime::objectValue(function), static_cast<int>(arguments.size()),
                                       true, nullptr);
        else
            runtime.callLegacyFunction(thisObject, nullptr, ScriptAtom::undefined(), static_cast<int>(arguments.size()), false,
                                       function);
        return runtime.pop();
    }

    ScriptObject* native(int classNumber, int method)
    {
        ScriptObject* factory = member(runtime.getGlobalObject(), "ASnative");
        return LegacyContext::asObject(run(nullptr, factory, {runtime.number(classNumber), runtime.number(method)}));
    }

    ScriptObject* defineClass(const char* name, int constructor, ScriptObject* baseProto, int classNumber = 253)
    {
        ScriptObject* classFunction = native(classNumber, constructor);
        ScriptObject* prototype = runtime.newScriptObject();
        prototype->setProto(baseProto);
        classFunction->setMemberByName("prototype", LegacyRuntime::objectValue(prototype));
        runtime.getGlobalObject()->setMemberByName(name, LegacyRuntime::objectValue(classFunction));
        return classFunction;
    }

    ScriptAtom get(ScriptObject* object, const char* name)
    {
        ScriptAtom out;
        return runtime.getMemberByName(object, name, out) ? out : ScriptAtom::undefined();
    }
    ScriptObject* member(ScriptObject* object, const char* name) { return LegacyContext::asObject(get(object, name)); }
    std::string text(ScriptObject* object, const char* name) { return runtime.toText(get(object, name)); }

    ScriptAtom call(ScriptObject* object, const char* method, std::initializer_list<ScriptAtom> arguments = {})
    {
        return run(object, member(object, method), arguments);
    }
    ScriptObject* construct(ScriptObject* classFunction, std::initializer_list<ScriptAtom> arguments)
    {
        return LegacyContext::asObject(run(nullptr, classFunction, arguments, true));
    }

    testing::LegacyStageFixture stage;
    LegacyRuntime runtime;
    ScriptObject* xmlNode = nullptr;
    ScriptObject* xml = nullptr;
    ScriptObject* loadVars = nullptr;
};

TEST_F(LegacyNativeClassesTest, DocumentsParseAndTheirNodesReadThroughTheClassesProperties)
{
    ScriptObject* document = construct(xml, {runtime.string("<a><b/></a>")});
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind(), ScriptObject::kXmlDocument);
    EXPECT_EQ(get(document, "status"), runtime.number(0));
    EXPECT_EQ(get(document, "loaded"), ScriptAtom::undefined());
    EXPECT_EQ(text(document, "contentType"), "application/x-www-form-urlencoded");
    EXPECT_EQ(runtime.toText(call(document, "toString")), "<a><b /></a>");

    ScriptObject* a = member(document, "firstChild");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind(), ScriptObject::kXmlNode);
    EXPECT_EQ(a->proto(), member(xmlNode, "prototype")) << "node objects are linked to the content's XMLNode class";
    EXPECT_EQ(text(a, "nodeName"), "a");
    EXPECT_EQ(text(member(a, "firstChild"), "nodeName"), "b");
    EXPECT_EQ(member(member(a, "firstChild"), "parentNode"), a);

    ScriptObject* c = LegacyContext::asObject(call(document, "createElement", {runtime.string("c")}));
    ASSERT_NE(c, nullptr);
    call(a, "appendChild", {LegacyRuntime::objectValue(c)});
    EXPECT_EQ(runtime.toText(call(document, "toString")), "<a><b /><c /></a>");

    call(document, "parseXML", {runtime.string("<a>")});
    EXPECT_EQ(get(document, "status"), runtime.number(-9));
}

TEST_F(LegacyNativeClassesTest, ConstructorsNeedTheirArguments)
{
    ScriptObject* node = construct(xmlNode, {runtime.number(1), runtime.string("n")});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind(), ScriptObject::kXmlNode);
    EXPECT_EQ(text(node, "nodeName"), "n");
    EXPECT_EQ(get(node, "nodeType"), runtime.number(1));

    ScriptObject* half = construct(xmlNode, {runtime.number(1)});
    ASSERT_NE(half, nullptr);
    EXPECT_TRUE(half->isPlainObject()) << "one argument makes no node";
    EXPECT_EQ(get(half, "nodeName"), ScriptAtom::undefined());

    ScriptObject* variables = construct(loadVars, {});
    ASSERT_NE(variables, nullptr);
    EXPECT_EQ(variables->kind(), ScriptObject::kLoadVars);
}

TEST_F(LegacyNativeClassesTest, TextFormatsTakeTheirArgumentsAndReadThroughTheirProperties)
{
    ScriptObject* textFormat = defineTextFormat("TextFormat");
    ScriptObject* format = construct(textFormat, {runtime.string("Arial"), runtime.number(12.5), ScriptAtom::null(), ScriptAtom::makeBool(true),
                                                    ScriptAtom::undefined(), ScriptAtom::undefined(), runtime.string("u"),
                                                    ScriptAtom::undefined(), runtime.string("CENTER"), runtime.number(-3)});
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->kind(), ScriptObject::kTextFormat);
    EXPECT_EQ(text(format, "font"), "Arial");
    EXPECT_EQ(get(format, "size"), runtime.number(12)) << "the constructor takes integers";
    EXPECT_EQ(get(format, "color"), ScriptAtom::null());
    EXPECT_EQ(get(format, "bold"), ScriptAtom::makeBool(true));
    EXPECT_EQ(get(format, "italic"), ScriptAtom::null());
    EXPECT_EQ(text(format, "url"), "u");
    EXPECT_EQ(text(format, "align"), "center");
    EXPECT_EQ(get(format, "leftMargin"), runtime.number(-3));
    EXPECT_EQ(text(format, "display"), "block");

    ScriptObject* prototype = member(textFormat, "prototype");
    ScriptObject* sizeSetter = LegacyContext::asObject(prototype->findWatchRecord(runtime.name("size"))->setter);
    run(format, sizeSetter, {runtime.number(12.5)});
    EXPECT_EQ(get(format, "size"), runtime.number(13)) << "the setter rounds from version 8";
    EXPECT_NE(prototype->findSlot(runtime.name("letterSpacing")), nullptr);

    // A property method on anything but a text format does nothing.
    ScriptObject* plain = runtime.newScriptObject();
    run(plain, sizeSetter, {runtime.number(20)});
    EXPECT_EQ(plain->findSlot(runtime.name("size")), nullptr);

    runtime.setVersionMovieVersion(7);
    ScriptObject* olderFormat = construct(defineTextFormat("OlderFormat"), {});
    ASSERT_NE(olderFormat, nullptr);
    EXPECT_NE(olderFormat->proto()->findSlot(runtime.name("bullet")), nullptr);
    EXPECT_EQ(olderFormat->proto()->findSlot(runtime.name("letterSpacing")), nullptr) << "older content lists 17 properties";
}

// Measures every text as 20 twips per unit on one 300-twip line and remembers the font it had.
class UnitMeasure final : public legacy::LegacyTextMeasure {
public:
    bool measure(const legacy::LegacyTextFormat& format, std::u16string_view text, std::int32_t, int, Extent& out) override
    {
        font = format.font;
        out = {20 * std::int32_t(text.size()), 300, 240, 60};
        return true;
    }
    std::u16string font;
};

TEST_F(LegacyNativeClassesTest, ATextFormatsOwnGetTextExtentMeasuresThroughThePlayersMeasure)
{
    UnitMeasure measure;
    runtime.textMeasure = &measure;
    ScriptObject* format = construct(defineTextFormat("TextFormat"), {runtime.string("Boxes")});
    ASSERT_NE(format, nullptr);
    ASSERT_NE(format->findSlot(runtime.name("getTextExtent")), nullptr) << "an own member of each format";
    ScriptObject* extent = LegacyContext::asObject(call(format, "getTextExtent", {runtime.string("Hello")}));
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(measure.font, u"Boxes");
    EXPECT_EQ(get(extent, "width"), runtime.number(5));
    EXPECT_EQ(get(extent, "textFieldWidth"), runtime.number(9));
    EXPECT_EQ(get(extent, "height"), runtime.number(15));

    // Called on anything but a text format it answers nothing.
    ScriptObject* plain = runtime.newScriptObject();
    EXPECT_EQ(run(plain, member(format, "getTextExtent"), {runtime.string("Hello")}), ScriptAtom::undefined());
}

TEST_F(LegacyNativeClassesTest, ExternalInterfaceHelpersAndCallbacksOfClass14)
{
    auto helper = [&](int method, const char* text) { return runtime.toText(run(nullptr, native(14, method), {runtime.string(text)})); };
    EXPECT_EQ(helper(5, "a<b&\"c'"), "a&lt;b&amp;&quot;c&apos;");
    EXPECT_EQ(helper(6, "&amp;lt;"), "&lt;") << "one pass, left to right";
    EXPECT_EQ(helper(7, "a\nb\"c\\"), "a\\nb\\\"c\\");
    EXPECT_EQ(runtime.toText(run(nullptr, native(14, 5), {})), "");
    EXPECT_EQ(run(nullptr, native(14, 100), {}), ScriptAtom::makeBool(false));

    display::SObject* movieRoot = stage.level(0);
    ASSERT_EQ(runtime.rootClipOfContext(true, runtime.securityContext), movieRoot);
    ScriptObject* function = runtime.newScriptObject();
    ScriptObject* add = native(14, 2);
    const ScriptAtom functionValue = LegacyRuntime::objectValue(function);
    EXPECT_EQ(run(nullptr, add, {runtime.string("ping"), functionValue}), ScriptAtom::makeBool(false)) << "script access refused";
    stage.scriptAccess = true;
    EXPECT_EQ(run(nullptr, add, {runtime.string(""), functionValue}), ScriptAtom::makeBool(false));
    EXPECT_EQ(run(nullptr, add, {runtime.string("ping"), runtime.number(1)}), ScriptAtom::makeBool(false));
    EXPECT_EQ(run(nullptr, add, {runtime.string("ping"), functionValue}), ScriptAtom::makeBool(true));
    EXPECT_EQ(run(nullptr, add, {runtime.string("ping"), functionValue}), ScriptAtom::makeBool(true)) << "the same domain replaces";
    EXPECT_EQ(runtime.externalInterface().retiredCount(), 1u);
    runtime.endFrame();
    EXPECT_EQ(runtime.externalInterface().retiredCount(), 0u) << "the replaced record goes at the end of the frame";
    ASSERT_NE(runtime.externalInterface().find("ping"), nullptr);
    // No container: nothing is evaluated or called out.
    EXPECT_EQ(run(nullptr, native(14, 3), {runtime.string("1+1")}), ScriptAtom::null());
    EXPECT_EQ(run(nullptr, native(14, 4), {runtime.string("<invoke/>")}), ScriptAtom::null());
    run(nullptr, native(14, 0), {});
    EXPECT_TRUE(runtime.externalInterface().glueInjected());

    // The registering movie unloads: its callbacks go with it.
    runtime.forgetClip(stage.level(1));
    EXPECT_NE(runtime.externalInterface().find("ping"), nullptr);
    runtime.forgetClip(movieRoot);
    EXPECT_EQ(runtime.externalInterface().find("ping"), nullptr);
}

}  // namespace
}  // namespace player
