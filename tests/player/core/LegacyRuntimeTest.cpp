#include "display/DisplayList.h"
#include "display/Geometry.h"
#include "display/SCharacter.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/core/LegacyClipQueries.h"
#include "player/core/LegacyRuntime.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace player {
namespace {

using display::SObject;
using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

class LegacyRuntimeTest : public ::testing::Test {
protected:
    LegacyRuntimeTest() : runtime(stage, 6)
    {
        level0 = stage.level(0);
        b = stage.add(level0, "b", 1);
        a = stage.add(b, "a", 1);
    }

    ScriptAtom clipValue(SObject* clip) { return LegacyRuntime::objectValue(runtime.clipObject(clip)); }
    SObject* resolve(SObject* from, const char* path, int flags = 0)
    {
        ScriptObject* found = runtime.resolveTargetPath(clipValue(from), path, flags, nullptr);
        return found ? static_cast<SObject*>(found->displayObject()) : nullptr;
    }
    ScriptObject* construct(const char* className, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime.push(*argument);
        runtime.callLegacyFunction(runtime.getGlobalObject(), nullptr, runtime.name(className), static_cast<int>(arguments.size()), true,
                                   nullptr);
        return LegacyContext::asObject(runtime.pop());
    }

    testing::LegacyStageFixture stage;
    LegacyRuntime runtime;
    SObject* level0;
    SObject* b;
    SObject* a;
};

TEST_F(LegacyRuntimeTest, LooseEqualityFollowsTheContentVersion)
{
    ScriptAtom ten = runtime.number(10);
    EXPECT_TRUE(runtime.valuesEqual(ScriptAtom::undefined(), ScriptAtom::null()));
    EXPECT_FALSE(runtime.valuesEqual(ScriptAtom::null(), runtime.number(0)));
    EXPECT_TRUE(runtime.valuesEqual(runtime.string("10"), ten));
    EXPECT_TRUE(runtime.valuesEqual(ScriptAtom::makeBool(true), runtime.number(1)));
    EXPECT_FALSE(runtime.valuesEqual(runtime.number(NAN), runtime.number(NAN)));
    EXPECT_TRUE(runtime.valuesEqual(runtime.string("0x10"), runtime.number(16)));
    runtime.actionContextVersion = 5;
    EXPECT_FALSE(runtime.valuesEqual(runtime.string("0x10"), runtime.number(16))) << "hex text is a number from version 6";
    runtime.actionContextVersion = 6;
    EXPECT_TRUE(runtime.valuesEqual(runtime.string("0x10"), runtime.number(16)));

    // Two clips on the same path compare equal.
    SObject* twin = stage.add(level0, "b", 2);
    EXPECT_TRUE(runtime.valuesEqual(runtime.displayObjectValue(b), runtime.displayObjectValue(twin)));
    EXPECT_FALSE(runtime.valuesEqual(runtime.displayObjectValue(b), runtime.displayObjectValue(a)));
}

TEST_F(LegacyRuntimeTest, NumberRulesAndConversions)
{
    EXPECT_EQ(legacy::toUint32(-1), 4294967295u);
    EXPECT_EQ(legacy::toUint32(4294967296.5), 0u);
    EXPECT_EQ(legacy::toUint32(NAN), 0u);
    for (const char* yes : {"YES", "2", "true"})
        EXPECT_TRUE(legacy::parseBooleanText(yes)) << yes;
    for (const char* no : {"no", "0", ""})
        EXPECT_FALSE(legacy::parseBooleanText(no)) << no;

    EXPECT_EQ(runtime.toNumber(ScriptAtom::undefined(), false), 0) << "undefined is 0 before version 7";
    runtime.setVersionMovieVersion(7);
    EXPECT_TRUE(std::isnan(runtime.toNumber(ScriptAtom::undefined(), false)));
    runtime.actionContextVersion = 4;
    EXPECT_EQ(runtime.toNumber(runtime.string("abc"), false), 0) << "old content reads bad text as 0";
}

TEST_F(LegacyRuntimeTest, BoxingAndPrimitives)
{
    ScriptAtom out;
    EXPECT_FALSE(runtime.boxValue(ScriptAtom::undefined(), out));
    EXPECT_FALSE(runtime.boxValue(ScriptAtom::null(), out));
    ASSERT_TRUE(runtime.boxValue(ScriptAtom::makeBool(true), out));
    ScriptObject* boxed = LegacyContext::asObject(out);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->kind(), ScriptObject::kBooleanWrapper);
    ScriptAtom primitive;
    ASSERT_TRUE(runtime.toPrimitive(out, primitive, 0));
    EXPECT_EQ(primitive, ScriptAtom::makeBool(true));

    ScriptObject* text = runtime.atomToObject(runtime.string("12"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->kind(), ScriptObject::kStringWrapper);
    EXPECT_TRUE(runtime.valuesEqual(LegacyRuntime::objectValue(text), runtime.number(12))) << "compared through valueOf";
    EXPECT_EQ(runtime.atomToObject(runtime.displayObjectValue(a)), runtime.clipObject(a));
    EXPECT_EQ(runtime.atomToObject(ScriptAtom::null()), nullptr);

    ScriptAtom bound = runtime.number(7);
    const ScriptAtom variable = runtime.name("_level0:lives");
    runtime.context().setBindingName(bound, variable);
    ASSERT_TRUE(runtime.boxValue(bound, out));
    EXPECT_EQ(LegacyContext::asObject(out)->aux().bindingName, variable) << "the box keeps the primitive's binding";
    EXPECT_EQ(LegacyContext::asObject(out)->aux().value, runtime.number(7));
}

TEST_F(LegacyRuntimeTest, GeometryReaders)
{
    ScriptObject* record = runtime.newScriptObject();
    record->setMemberByName("x", runtime.number(1));
    record->setMemberByName("y", runtime.number(2));
    record->setMemberByName("width", runtime.newScriptObject() ? LegacyRuntime::objectValue(runtime.newScriptObject()) : ScriptAtom());
    record->setMemberByName("height", runtime.number(4));
    display::SRECT rect;
    rect.xmin = 99;
    EXPECT_FALSE(runtime.safeToRect(LegacyRuntime::objectValue(record), rect));
    EXPECT_EQ(rect.xmin, 99) << "the rectangle is written only when all four members are numbers";
    record->setMemberByName("width", runtime.number(3));
    ASSERT_TRUE(runtime.readRectXYWH(LegacyRuntime::objectValue(record), rect));
    EXPECT_EQ(rect, (display::SRECT{1, 4, 2, 6}));

    ScriptObject* matrix = runtime.newScriptObject();
    for (const char* member : {"a", "b", "c", "d", "ty"})
        matrix->setMemberByName(member, runtime.number(member[0] == 'a' || member[0] == 'd' ? 1 : 0));
    display::MATRIX m;
    EXPECT_FALSE(runtime.readMatrix(LegacyRuntime::objectValue(matrix), m)) << "tx is missing";
    matrix->setMemberByName("tx", runtime.number(1.5));
    ASSERT_TRUE(runtime.readMatrix(LegacyRuntime::objectValue(matrix), m));
    EXPECT_EQ(m.tx, 30);
}

TEST_F(LegacyRuntimeTest, TargetPathsByLevel)
{
    SObject* level2 = stage.level(2);
    SObject* b2 = stage.add(level2, "b", 1);
    SObject* a2 = stage.add(b2, "a", 1);
    struct Case {
        SObject* clip;
        const char* slash;
        const char* dot;
    } cases[] = {{a, "/b/a", "_level0.b.a"}, {a2, "_level2/b/a", "_level2.b.a"}, {level0, "/", "_level0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(runtime.getTargetPath(c.clip, '/', 0), c.slash);
        EXPECT_EQ(runtime.getTargetPath(c.clip, '.', 0), c.dot);
    }
    runtime.setProperty(b, 13, runtime.string("renamed"));
    EXPECT_EQ(runtime.getTargetPath(a, '/', 0), "/renamed/a") << "a rename drops the cached paths";
}

TEST_F(LegacyRuntimeTest, PathResolution)
{
    EXPECT_EQ(resolve(a, "/"), level0);
    EXPECT_EQ(resolve(level0, "b/a"), a);
    EXPECT_EQ(resolve(level0, "b.a"), a);
    EXPECT_EQ(resolve(a, "_parent"), b);
    EXPECT_EQ(resolve(a, "../.."), level0);
    EXPECT_EQ(resolve(level0, "_parent"), nullptr) << "nothing above the context root";
    EXPECT_EQ(resolve(level0, ".."), nullptr);
    EXPECT_EQ(resolve(a, "_root/b"), b);
    SObject* level1 = stage.level(1);
    SObject* x = stage.add(level1, "x", 1);
    EXPECT_EQ(resolve(a, "_level1/x"), x);
    EXPECT_EQ(resolve(a, "_level7"), nullptr);
    EXPECT_EQ(resolve(a, "nothing"), nullptr);

    // A lock-root clip of version 7 content stops the walk to the root.
    stage.versions[b] = 7;
    b->flags |= SObject::LockRoot;
    EXPECT_EQ(resolve(a, "/"), b);
    runtime.lockRootOverride = true;
    EXPECT_EQ(resolve(a, "/"), level0);
}

TEST_F(LegacyRuntimeTest, LongSegmentsAreCutAt127Characters)
{
    const std::string first(127, 'q');
    const std::string second(73, 'q');
    SObject* outer = stage.add(level0, first.c_str(), 5);
    SObject* inner = stage.add(outer, second.c_str(), 1);
    EXPECT_EQ(resolve(level0, std::string(200, 'q').c_str()), inner);
}

TEST_F(LegacyRuntimeTest, OldRulesSplitVariablesAtTheColon)
{
    EXPECT_EQ(runtime.variableSeparator("a.b:c"), 3);
    EXPECT_EQ(runtime.variableSeparator("a:b.c"), 3);
    runtime.actionContextVersion = 4;
    EXPECT_EQ(runtime.variableSeparator("a.b:c"), 3);
    EXPECT_EQ(runtime.variableSeparator("a:b.c"), 1);
    EXPECT_EQ(runtime.variableSeparator("t.scroll"), 1);
    EXPECT_EQ(runtime.variableSeparator("abc"), -1);
    EXPECT_EQ(resolve(a, "_parent"), nullptr) << "_parent is a child name under the old rules";
}

TEST_F(LegacyRuntimeTest, FrameTargets)
{
    SObject* clip = stage.add(level0, "clip", 3);
    stage.labels[{clip, "intro"}] = 4;
    int32_t frame = -1;
    EXPECT_EQ(runtime.frameTarget("clip:3", level0, frame), clip);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(runtime.frameTarget("clip:intro", level0, frame), clip);
    EXPECT_EQ(frame, 4);
    EXPECT_EQ(runtime.frameTarget("7", b, frame), b);
    EXPECT_EQ(frame, 6);
    EXPECT_EQ(runtime.frameTarget("clip:missing", level0, frame), nullptr);
    EXPECT_EQ(runtime.frameTarget("clip:0", level0, frame), nullptr) << "frame numbers start at 1";
}

TEST_F(LegacyRuntimeTest, ScopeChains)
{
    EXPECT_EQ(runtime.scopeChain(a), (std::vector<ScriptObject*>{runtime.clipObject(a), runtime.getGlobalObject()}));
    runtime.actionContextVersion = 6;
    for (int i = 0; i < 20; ++i)
        runtime.actionScope.push_back(runtime.newScriptObject());
    EXPECT_EQ(runtime.scopeChain(a).size(), 16u);
    runtime.actionContextVersion = 4;
    EXPECT_EQ(runtime.scopeChain(a), std::vector<ScriptObject*>{runtime.clipObject(a)});
}

TEST_F(LegacyRuntimeTest, VariablesByPath)
{
    runtime.clipObject(b)->setMemberByName("score", runtime.number(42));
    ScriptAtom value;
    ASSERT_TRUE(runtime.getVariableByPath(a, "/b:score", value, nullptr, 0));
    EXPECT_EQ(value, runtime.number(42));
    ASSERT_TRUE(runtime.getVariableByPath(level0, "b.score", value, nullptr, 0));
    EXPECT_EQ(value, runtime.number(42));
    ASSERT_TRUE(runtime.getVariableByPath(level0, "/b/a", value, nullptr, 0));
    EXPECT_EQ(LegacyContext::asObject(value), runtime.clipObject(a));
    EXPECT_FALSE(runtime.getVariableByPath(level0, "b.missing", value, nullptr, 0));

    runtime.setVariableByPath(level0, "b:lives", runtime.number(3));
    EXPECT_EQ(runtime.clipObject(b)->getMember("lives"), runtime.number(3));
    runtime.setVariableByPath(level0, "b:_x", runtime.number(12));
    ASSERT_EQ(stage.numericSets.size(), 1u);
    EXPECT_EQ(stage.numericSets[0].index, 0);
    EXPECT_EQ(stage.numericSets[0].value, 12);
}

TEST_F(LegacyRuntimeTest, VariableTextIsDecodedByTheClipsMovieVersion)
{
    struct Case {
        int version;
        std::size_t units;
    } cases[] = {{6, 1}, {5, 2}};
    for (const Case& c : cases) {
        stage.versions[b] = c.version;
        runtime.setVariableText(b, "word", "\xc3\xa9");
        const legacy::StringRep16* text = LegacyContext::asText(runtime.clipObject(b)->getMember("word"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->units().size(), c.units) << "version " << c.version;
    }
    std::string text;
    ASSERT_TRUE(runtime.getVariableText(level0, "b:word", text));
    EXPECT_EQ(text, "\xc3\xa9") << "old text reads back byte for byte";
    EXPECT_FALSE(runtime.getVariableText(level0, "b:missing", text));
}

TEST_F(LegacyRuntimeTest, InitObjectsSetPropertiesAndMembers)
{
    ScriptObject* pending = runtime.newScriptObject();
    pending->setMemberByName("_y", runtime.number(7));
    pending->setMemberByName("speed", runtime.number(3));
    runtime.applyVariables(a, pending);
    ASSERT_EQ(stage.numericSets.size(), 1u);
    EXPECT_EQ(stage.numericSets[0].index, 1);
    EXPECT_EQ(runtime.clipObject(a)->getMember("speed"), runtime.number(3));
    EXPECT_EQ(runtime.clipObject(a)->findSlot(runtime.name("_y")), nullptr);
}

TEST_F(LegacyRuntimeTest, AttributeBitsHideMembersByContentVersion)
{
    ScriptObject* object = runtime.newScriptObject();
    object->setMemberByName("old", runtime.number(1), ScriptSlot::kBelowVersion6Only);
    object->setMemberByName("new", runtime.number(2), ScriptSlot::kVersion6Only);
    struct Case {
        int version;
        bool seesOld;
        bool seesNew;
    } cases[] = {{5, true, false}, {6, false, true}, {-1, true, true}};
    for (const Case& c : cases) {
        runtime.actionContextVersion = c.version;
        ScriptAtom value;
        EXPECT_EQ(runtime.getMemberByName(object, "old", value), c.seesOld) << c.version;
        EXPECT_EQ(runtime.getMemberByName(object, "new", value), c.seesNew) << c.version;
    }
}

int g_getterCalls = 0;

void selfReadingGetter(legacy::LegacyNativeCall& call)
{
    ++g_getterCalls;
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    ScriptAtom inner;
    runtime.getMemberByName(call.thisObject, "deep", inner);
    call.result = runtime.number(g_getterCalls);
}

TEST_F(LegacyRuntimeTest, GetterRecursionIsBounded)
{
    struct Case {
        int version;
        int calls;
    } cases[] = {{7, 64}, {6, 1}};
    for (const Case& c : cases) {
        runtime.setVersionMovieVersion(c.version);
        runtime.actionContextVersion = c.version;
        ScriptObject* getter = runtime.newScriptObject();
        getter->makeNativeFunction(&selfReadingGetter, 0);
        ScriptObject* object = runtime.newScriptObject();
        object->addProperty(runtime.name("deep"), LegacyRuntime::objectValue(getter), ScriptAtom::null());
        g_getterCalls = 0;
        ScriptAtom value;
        ASSERT_TRUE(runtime.getMemberByName(object, "deep", value));
        EXPECT_EQ(g_getterCalls, c.calls) << "version " << c.version;
    }
}

TEST_F(LegacyRuntimeTest, ProtoAndClipMembers)
{
    runtime.actionContextVersion = 6;
    ScriptObject* base = runtime.newScriptObject();
    ScriptObject* object = runtime.newScriptObject();
    object->setProto(base);
    ScriptAtom value;
    ASSERT_TRUE(runtime.getMemberByName(object, "__proto__", value));
    EXPECT_EQ(LegacyContext::asObject(value), base);

    ASSERT_TRUE(runtime.getMemberByName(runtime.clipObject(level0), "_parent", value));
    EXPECT_EQ(value, ScriptAtom::undefined()) << "_parent of the context root";
    ASSERT_TRUE(runtime.getMemberByName(runtime.clipObject(a), "_parent", value));
    EXPECT_EQ(LegacyContext::asObject(value), runtime.clipObject(b));
    ASSERT_TRUE(runtime.getMemberByName(runtime.clipObject(b), "a", value));
    EXPECT_EQ(LegacyContext::asObject(value), runtime.clipObject(a));
    EXPECT_FALSE(runtime.getMemberByName(runtime.clipObject(b), "missing", value));
    EXPECT_NE(runtime.clipObject(b)->proto(), nullptr) << "a clip without a prototype becomes a MovieClip";
}

TEST_F(LegacyRuntimeTest, NumberedProperties)
{
    a->rotation = 270;
    ScriptAtom value;
    ASSERT_TRUE(runtime.getProperty(a, 10, value));
    EXPECT_EQ(runtime.toNumber(value, true), -90);
    ASSERT_TRUE(runtime.getProperty(a, 11, value));
    EXPECT_EQ(runtime.toText(value), "/b/a");
    SObject* button = stage.add(level0, "button", 9, display::SCharacter::Button);
    ASSERT_TRUE(runtime.getProperty(button, 4, value));
    EXPECT_EQ(value, ScriptAtom::undefined()) << "a button has no current frame";
    EXPECT_EQ(runtime.propertyIndex(runtime.name("_quality")), 19);
    EXPECT_EQ(runtime.propertyIndex(runtime.name("_z")), -1);

    runtime.setProperty(a, 0, LegacyRuntime::objectValue(runtime.newScriptObject()));
    EXPECT_TRUE(stage.numericSets.empty());
    ASSERT_EQ(runtime.traceLines.size(), 1u);
    EXPECT_EQ(runtime.traceLines[0], "This method no longer accepts Objects implementing valueOf() or toString() as values.\n");
    runtime.setProperty(a, 11, runtime.string("x"));
    runtime.setProperty(a, 0, runtime.string("nope"));
    EXPECT_TRUE(stage.numericSets.empty()) << "read-only and NaN values change nothing";
}

TEST_F(LegacyRuntimeTest, StageQualityByName)
{
    struct Case {
        const char* name;
        int flags;
        const char* reported;
    } cases[] = {{"autohigh", 0x0a, "HIGH"}, {"16x16linear", 0x34, "16X16"}, {"best", 0x12, "BEST"}, {"bogus", 0x12, "BEST"}};
    for (const Case& c : cases) {
        runtime.setProperty(a, 19, runtime.string(c.name));
        EXPECT_EQ(runtime.qualityFlags, c.flags) << c.name;
        EXPECT_STREQ(runtime.qualityName(), c.reported) << c.name;
    }
}

TEST_F(LegacyRuntimeTest, RegisterFunctionsFollowThePreloadFlags)
{
    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 7;
    code->registerCount = 4;
    code->flags = 0x45;
    code->definingClip = runtime.displayObjectValue(a);
    code->parameters = {{"first", 0}, {"second", 0}};
    ScriptObject* function = runtime.newScriptFunction(std::move(code));
    ScriptObject* self = runtime.newScriptObject();
    runtime.push(runtime.number(1));
    EXPECT_TRUE(runtime.callLegacyFunction(self, nullptr, ScriptAtom::undefined(), 1, false, function));
    ASSERT_EQ(runtime.queuedCalls.size(), 1u);
    const QueuedLegacyCall& call = runtime.queuedCalls[0];
    ASSERT_EQ(call.registers.size(), 4u);
    EXPECT_EQ(LegacyContext::asObject(call.registers[1]), self);
    EXPECT_EQ(LegacyContext::asObject(call.registers[2]), call.argumentsObject);
    EXPECT_EQ(LegacyContext::asObject(call.registers[3]), runtime.clipObject(level0));
    EXPECT_EQ(call.activation->getMember("first"), runtime.number(1));
    EXPECT_NE(call.activation->findSlot(runtime.name("second")), nullptr) << "a missing argument is defined as undefined";
    EXPECT_EQ(call.argumentsObject->getLength(), 1);
    EXPECT_EQ(runtime.pop(), ScriptAtom::undefined());
    EXPECT_TRUE(runtime.actionStack.empty());
}

void answerThis(legacy::LegacyNativeCall& call)
{
    call.result = LegacyRuntime::objectValue(call.thisObject);
}

TEST_F(LegacyRuntimeTest, SuperLooksUpFromAboveTheMethodsOwnerWithTheInstanceAsThis)
{
    runtime.setVersionMovieVersion(7);
    ScriptObject* grand = runtime.newScriptObject();
    grand->setMemberByName("greet", runtime.number(1));
    ScriptObject* getter = runtime.newScriptObject();
    getter->makeNativeFunction(&answerThis, 0);
    grand->addProperty(runtime.name("self"), LegacyRuntime::objectValue(getter), ScriptAtom::null());
    ScriptObject* parent = runtime.newScriptObject();
    parent->setProto(grand);
    parent->setMemberByName("greet", runtime.number(2));
    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 7;
    parent->setMemberByName("run", LegacyRuntime::objectValue(runtime.newScriptFunction(std::move(code))));
    ScriptObject* instance = runtime.newScriptObject();
    instance->setProto(parent);
    instance->setMemberByName("greet", runtime.number(3));

    ASSERT_TRUE(runtime.callMethodByName(instance, "run", 0));
    runtime.pop();
    ScriptObject* super = LegacyContext::asObject(runtime.queuedCalls.at(0).activation->getMember("super"));
    ASSERT_NE(super, nullptr);
    ScriptAtom value;
    ASSERT_TRUE(runtime.getMemberByName(super, "greet", value));
    EXPECT_EQ(value, runtime.number(1)) << "run was found on the parent: super starts above it";
    ASSERT_TRUE(runtime.getMemberByName(super, "self", value));
    EXPECT_EQ(LegacyContext::asObject(value), instance) << "getters read through super run on the instance";
}

TEST_F(LegacyRuntimeTest, CallingSuperConstructsThroughTheInheritedConstructorOnTheInstance)
{
    runtime.setVersionMovieVersion(7);
    auto scriptFunction = [this] {
        auto code = std::make_unique<LegacyFunctionCode>();
        code->version = 7;
        return runtime.newScriptFunction(std::move(code));
    };
    ScriptObject* base = scriptFunction();
    ScriptObject* derived = scriptFunction();
    ScriptObject* baseProto = runtime.newScriptObject();
    baseProto->setMemberByName("tag", runtime.string("base"));
    ScriptObject* derivedProto = runtime.newScriptObject();
    derivedProto->setProto(baseProto);
    derivedProto->setMemberByName("tag", runtime.string("derived"));
    derivedProto->setMemberByName("__constructor__", LegacyRuntime::objectValue(base));
    derived->setMemberByName("prototype", LegacyRuntime::objectValue(derivedProto));

    ASSERT_TRUE(runtime.callLegacyFunction(nullptr, nullptr, LegacyRuntime::objectValue(derived), 0, true, nullptr));
    ScriptObject* instance = LegacyContext::asObject(runtime.pop());
    ASSERT_NE(instance, nullptr);
    ScriptAtom super = runtime.queuedCalls.at(0).activation->getMember("super");

    ASSERT_TRUE(runtime.callLegacyFunction(nullptr, nullptr, super, 0, false, nullptr));
    runtime.pop();
    ASSERT_EQ(runtime.queuedCalls.size(), 2u);
    const QueuedLegacyCall& chained = runtime.queuedCalls[1];
    EXPECT_EQ(chained.callee, base);
    EXPECT_EQ(chained.kind, 2) << "a constructor chain counts as a construction";
    EXPECT_EQ(LegacyContext::asObject(chained.thisValue), instance) << "no new object: the instance is constructed further";
    ScriptObject* nested = LegacyContext::asObject(chained.activation->getMember("super"));
    ASSERT_NE(nested, nullptr);
    ScriptAtom tag;
    ASSERT_TRUE(runtime.getMemberByName(nested, "tag", tag));
    EXPECT_EQ(runtime.toText(tag), "base") << "a super of a super goes one more prototype up";
}

TEST_F(LegacyRuntimeTest, ClipsOfATrustedDomainChangeOnlyForTheirOwnContext)
{
    LegacySecurityContext* trusted = runtime.addSecurityContext(3, true);
    LegacySecurityContext* stranger = runtime.addSecurityContext(4, false);
    runtime.securityContext = trusted;
    SObject* guarded = stage.add(level0, "guarded", 7);
    runtime.clipObject(guarded);
    runtime.securityContext = stranger;
    runtime.setProperty(guarded, 0, runtime.number(5));
    EXPECT_TRUE(stage.numericSets.empty());
    runtime.setProperty(a, 0, runtime.number(5));
    EXPECT_EQ(stage.numericSets.size(), 1u) << "an untrusted clip takes changes from any context";
    runtime.securityContext = trusted;
    runtime.setProperty(guarded, 0, runtime.number(5));
    EXPECT_EQ(stage.numericSets.size(), 2u);
}

TEST_F(LegacyRuntimeTest, FocusRectangleByContentVersion)
{
    display::DisplayList list(nullptr);
    SObject* button = stage.add(level0, "button", 8, display::SCharacter::Button);
    button->renderRoot = list.renderRoot();
    ScriptAtom value;

    // Older content reads and writes the list's switch as a number.
    stage.versions[button] = 5;
    runtime.setProperty(button, 17, runtime.number(0));
    EXPECT_FALSE(list.focusRectEnabled);
    EXPECT_TRUE(runtime.getProperty(button, 17, value));
    EXPECT_EQ(value, runtime.number(0));

    // From version 6 the object holds its own setting: unset, on or off.
    stage.versions[button] = 6;
    EXPECT_TRUE(runtime.getProperty(button, 17, value));
    EXPECT_EQ(value, ScriptAtom::null()) << "unset";
    list.legacyFocusObject = button;
    runtime.setProperty(button, 17, ScriptAtom::makeBool(true));
    EXPECT_TRUE(runtime.getProperty(button, 17, value));
    EXPECT_EQ(value, ScriptAtom::makeBool(true));
    EXPECT_EQ(list.focusRectOwner, button) << "the focused object's rectangle is redrawn at once";
    runtime.setProperty(button, 17, ScriptAtom::undefined());
    EXPECT_EQ(list.focusRectOwner, nullptr) << "unset again, the list's switch (off) decides";
    EXPECT_TRUE(runtime.getProperty(button, 17, value));
    EXPECT_EQ(value, ScriptAtom::null());
    button->renderRoot = nullptr;
}

int g_deferredRuns = 0;

void countRun(legacy::LegacyNativeCall& call)
{
    ++g_deferredRuns;
    call.result = ScriptAtom::makeBool(true);
}

TEST_F(LegacyRuntimeTest, DeferredCallsStopAt2048)
{
    ScriptObject* function = runtime.newScriptObject();
    function->makeNativeFunction(&countRun, 0);
    runtime.deferCalls = true;
    for (int i = 0; i < 2049; ++i) {
        runtime.push(runtime.number(i));
        EXPECT_FALSE(runtime.callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 1, false, function));
        EXPECT_EQ(runtime.pop(), ScriptAtom::undefined());
        EXPECT_TRUE(runtime.actionStack.empty());
    }
    EXPECT_EQ(runtime.deferredCalls.size(), 2048u);
    g_deferredRuns = 0;
    runtime.runDeferredCalls(true);
    EXPECT_EQ(g_deferredRuns, 2048);
    EXPECT_TRUE(runtime.actionStack.empty());
    runtime.runDeferredCalls(false);
    EXPECT_TRUE(runtime.deferredCalls.empty());
}

ScriptObject* g_deferredThis = nullptr;

void recordThis(legacy::LegacyNativeCall& call)
{
    ++g_deferredRuns;
    g_deferredThis = call.thisObject;
}

// A call deferred on a clip holds the clip weakly: once the clip has gone the call is skipped,
// unless a clip was put at its path, which the call then runs on.
TEST_F(LegacyRuntimeTest, ACallDeferredOnAClipRunsOnTheClipAtItsPathOrNotAtAll)
{
    ScriptObject* function = runtime.newScriptObject();
    function->makeNativeFunction(&recordThis, 0);
    auto removeClip = [this](SObject* clip) {
        SObject** link = &clip->parent->firstChild;
        while (*link != clip)
            link = &(*link)->nextSibling;
        *link = clip->nextSibling;
        runtime.forgetClip(clip);
    };
    auto deferOn = [&](SObject* clip) {
        runtime.deferCalls = true;
        runtime.callLegacyFunction(runtime.clipObject(clip), nullptr, ScriptAtom::undefined(), 0, false, function);
        runtime.pop();
        runtime.deferCalls = false;
    };
    g_deferredRuns = 0;
    deferOn(a);
    removeClip(a);
    SObject* successor = stage.add(b, "a", 2);
    runtime.runDeferredCalls(true);
    EXPECT_EQ(g_deferredRuns, 1);
    EXPECT_EQ(g_deferredThis, runtime.clipObject(successor));

    deferOn(successor);
    removeClip(successor);
    runtime.runDeferredCalls(true);
    EXPECT_EQ(g_deferredRuns, 1) << "a call on a clip gone runs on nothing";
    runtime.runDeferredCalls(false);
}

TEST_F(LegacyRuntimeTest, CallDepthLimitAbortsScripts)
{
    ScriptObject* function = runtime.newScriptObject();
    function->makeNativeFunction(&countRun, 0);
    runtime.scriptNesting = runtime.maxCallDepth;
    EXPECT_FALSE(runtime.callLegacyFunction(nullptr, nullptr, ScriptAtom::undefined(), 0, false, function));
    EXPECT_TRUE(runtime.scriptAborted);
    EXPECT_EQ(runtime.debuggerErrors.size(), 1u);
}

TEST_F(LegacyRuntimeTest, GlobalObjectAndClasses)
{
    ScriptObject* global = runtime.getGlobalObject();
    for (const ScriptSlot& slot : global->slots())
        EXPECT_TRUE(!slot.inUse() || (slot.attributes & ScriptSlot::kDontEnum)) << runtime.toText(slot.name);
    EXPECT_EQ(global->findSlot(runtime.name("_global")), nullptr);
    EXPECT_EQ(resolve(level0, "_global"), nullptr) << "the global object is no clip";
    EXPECT_EQ(runtime.resolveTargetPath(clipValue(level0), "_global", 0, nullptr), global);

    ScriptObject* connection = construct("NetConnection", {});
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->kind(), ScriptObject::kNetConnection);
    EXPECT_EQ(connection->getMember("isConnected"), ScriptAtom::makeBool(false));
    EXPECT_EQ(runtime.toText(connection->getMember("contentType")), "application/x-qfv");
    EXPECT_EQ(runtime.toText(connection->getMember("proxyType")), "none");

    ScriptAtom system;
    ASSERT_TRUE(runtime.getMemberByName(global, "System", system));
    ScriptObject* capabilities = LegacyContext::asObject(LegacyContext::asObject(system)->getMember("capabilities"));
    ASSERT_NE(capabilities, nullptr);
    EXPECT_EQ(capabilities->getMember("hasTLS"), ScriptAtom::makeBool(true)) << "the platform's answer replaces the first false";
    EXPECT_EQ(capabilities->findSlot(runtime.name("Query")), nullptr);
    ScriptAtom privateBytes;
    ASSERT_TRUE(runtime.getMemberByName(LegacyContext::asObject(system), "privateBytes", privateBytes));
    EXPECT_GT(runtime.toNumber(privateBytes, true), 0);
    EXPECT_EQ(std::fmod(runtime.toNumber(privateBytes, true), 4096), 0) << "whole pages";

    ScriptObject* classFunction = runtime.newScriptObject();
    EXPECT_TRUE(runtime.registerClass("Hero", classFunction));
    EXPECT_EQ(runtime.registeredClass("hero"), classFunction) << "names ignore case before version 7";
    EXPECT_TRUE(runtime.registerClass("Hero", nullptr));
    EXPECT_EQ(runtime.registeredClass("Hero"), nullptr);
    EXPECT_TRUE(classFunction->aux().registeredName.empty());
}

TEST_F(LegacyRuntimeTest, PlacedClipsAreConstructedByTheirRegisteredClass)
{
    auto code = std::make_unique<LegacyFunctionCode>();
    code->version = 6;
    ScriptObject* heroClass = runtime.newScriptFunction(std::move(code));
    runtime.registerClass("Hero", heroClass);
    display::SCharacter symbol(nullptr, 1, display::SCharacter::Sprite);
    symbol.exportName = "Hero";
    a->character = &symbol;
    EXPECT_TRUE(runtime.runConstructor(a));
    ASSERT_EQ(runtime.queuedCalls.size(), 1u);
    EXPECT_EQ(runtime.queuedCalls[0].kind, 2) << "the class runs as a construction";
    EXPECT_EQ(LegacyContext::asObject(runtime.queuedCalls[0].thisValue), runtime.clipObject(a)) << "on the clip's own object";
    EXPECT_EQ(runtime.clipObject(a)->proto(), LegacyContext::asObject(heroClass->getMember("prototype")));
    EXPECT_TRUE(runtime.actionStack.empty());
    a->character = nullptr;

    EXPECT_FALSE(runtime.runConstructor(b));
    ScriptAtom movieClip;
    ASSERT_TRUE(runtime.getMemberByName(runtime.getGlobalObject(), "MovieClip", movieClip));
    EXPECT_EQ(runtime.clipObject(b)->proto(), LegacyContext::asObject(LegacyContext::asObject(movieClip)->getMember("prototype")));
}

TEST_F(LegacyRuntimeTest, CapabilitiesNativeMethodOneAnswersTheHostNumber)
{
    stage.hostNumber = 8;
    runtime.push(runtime.number(1));
    runtime.push(runtime.number(11));
    runtime.callMethodByName(runtime.getGlobalObject(), "ASnative", 2);
    ScriptObject* native = LegacyContext::asObject(runtime.pop());
    ASSERT_NE(native, nullptr);
    runtime.callLegacyFunction(runtime.newScriptObject(), nullptr, ScriptAtom::undefined(), 0, false, native);
    EXPECT_EQ(runtime.pop(), runtime.number(8));
}

TEST_F(LegacyRuntimeTest, DatesThroughTheNative)
{
    ScriptObject* date = construct("Date", {runtime.number(99), runtime.number(0)});
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->kind(), ScriptObject::kDate);
    runtime.callMethodByName(date, "getFullYear", 0);
    EXPECT_EQ(runtime.pop(), runtime.number(1999));
    runtime.callMethodByName(date, "getMonth", 0);
    EXPECT_EQ(runtime.pop(), runtime.number(0));

    ScriptAtom dateClass;
    ASSERT_TRUE(runtime.getMemberByName(runtime.getGlobalObject(), "Date", dateClass));
    runtime.push(runtime.number(2000));
    runtime.callMethodByName(LegacyContext::asObject(dateClass), "UTC", 1);
    EXPECT_EQ(runtime.pop(), ScriptAtom::undefined()) << "UTC needs two arguments";
    runtime.push(runtime.number(0));
    runtime.push(runtime.number(70));
    runtime.callMethodByName(LegacyContext::asObject(dateClass), "UTC", 2);
    EXPECT_EQ(runtime.pop(), runtime.number(0));

    ScriptObject* getFullYear = LegacyContext::asObject(date->getMember("getFullYear"));
    ASSERT_NE(getFullYear, nullptr);
    runtime.callLegacyFunction(runtime.newScriptObject(), nullptr, ScriptAtom::undefined(), 0, false, getFullYear);
    EXPECT_EQ(runtime.pop(), ScriptAtom::undefined()) << "Date methods need a Date";
}

// A display object's filters become filter objects through the runtime: class names resolve as variable
// paths from the clip up to the global object, and the classes construct there.
TEST_F(LegacyRuntimeTest, FilterClassesResolveFromTheClipAndConstruct)
{
    ScriptObject* filters = runtime.newScriptObject();
    ScriptObject* package = runtime.newScriptObject();
    package->setMemberByName("filters", LegacyRuntime::objectValue(filters));
    runtime.getGlobalObject()->setMemberByName("skellan", LegacyRuntime::objectValue(package));
    ScriptObject* blurClass = runtime.newScriptObject();
    blurClass->makeNativeFunction(
        [](legacy::LegacyNativeCall& call) {
            call.thisObject->setKind(ScriptObject::kBlurFilter);
            legacy::LegacyFilterObjects::holdFilter(*call.thisObject, std::make_unique<render::PlayerBlurFilter>());
        },
        0);
    filters->setMemberByName("BlurFilter", LegacyRuntime::objectValue(blurClass));

    render::FilterList list;
    auto blur = std::make_unique<render::PlayerBlurFilter>();
    blur->blurX = 9;
    list.append(std::move(blur));
    list.append(std::make_unique<render::ShadowFamilyFilter>(render::PlayerFilter::Glow));
    legacy::LegacyFilterObjects objects(runtime.context(), a);
    ScriptObject* array = LegacyContext::asObject(ScriptAtom(list.toLegacyArray(objects)));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->getLength(), 2);
    const render::PlayerFilter* held = legacy::LegacyFilterObjects::filterOf(LegacyContext::asObject(array->getIndexedMember(0)));
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->equals(*list.head()));
    EXPECT_EQ(array->getIndexedMember(1), ScriptAtom::undefined()) << "no glow class";
}

// The second generation's queries as the tests see them: every property and event set.
class AnsweringQueries final : public display::ScriptObjectQueries {
public:
    uint32_t interactiveFlags(const SObject&) override { return ButtonMode; }
    bool isSprite(const SObject&) override { return true; }
    bool isSimpleButton(const SObject&) override { return false; }
    SObject* hitArea(const SObject&) override { return nullptr; }
    uint32_t clipEventFlags(const SObject&) override { return 0x1; }
    bool legacyBoolProperty(const SObject&, const char*, bool) override { return true; }
};

TEST_F(LegacyRuntimeTest, ClipQueriesAnswerFromTheClipsLegacyObjectThenFromTheScriptCore)
{
    LegacyClipQueries queries(runtime);
    EXPECT_FALSE(queries.legacyBoolProperty(*b, "enabled", false)) << "no legacy object yet: the default";
    EXPECT_EQ(queries.clipEventFlags(*b), 0u);
    EXPECT_EQ(queries.interactiveFlags(*b), display::ScriptObjectQueries::defaultFlags);

    ScriptObject* clip = runtime.clipObject(b);
    ScriptObject* prototype = runtime.newScriptObject();
    clip->setProto(prototype);
    clip->setMemberByName("enabled", ScriptAtom::makeBool(false));
    clip->setMemberByName("tabEnabled", runtime.string("1"));
    clip->setMemberByName("tabChildren", ScriptAtom::undefined());
    prototype->setMemberByName("trackAsMenu", runtime.number(1));
    clip->setMemberByName("onPress", ScriptAtom::null());
    prototype->setMemberByName("onRollOver", ScriptAtom::null());
    struct Case {
        const char* name;
        bool fallback;
        bool expected;
    };
    for (const Case& c : {Case {"enabled", true, false}, Case {"tabEnabled", false, true}, Case {"tabChildren", false, false},
                          Case {"trackAsMenu", false, true}, Case {"useHandCursor", true, true}})
        EXPECT_EQ(queries.legacyBoolProperty(*b, c.name, c.fallback), c.expected) << c.name;
    EXPECT_EQ(queries.clipEventFlags(*b), 0x400u | 0x2000u) << "onPress and the prototype's onRollOver";

    AnsweringQueries next;
    queries.setNext(&next);
    EXPECT_FALSE(queries.legacyBoolProperty(*b, "enabled", true)) << "a member that is set answers first";
    EXPECT_TRUE(queries.legacyBoolProperty(*b, "tabChildren", false)) << "an undefined member leaves it to the script core";
    EXPECT_TRUE(queries.legacyBoolProperty(*a, "enabled", false));
    EXPECT_EQ(queries.clipEventFlags(*b), 0x400u | 0x2000u | 0x1u);
    EXPECT_EQ(queries.interactiveFlags(*a), uint32_t {display::ScriptObjectQueries::ButtonMode});
    EXPECT_TRUE(queries.isSprite(*a));

    clip->deleteMember(runtime.name("onPress"));
    queries.setNext(nullptr);
    EXPECT_EQ(queries.clipEventFlags(*b), 0x2000u);
    runtime.forgetClip(b);
    EXPECT_TRUE(queries.legacyBoolProperty(*b, "tabEnabled", true));
    EXPECT_EQ(queries.clipEventFlags(*b), 0u) << "a forgotten clip has no legacy object";
}

TEST_F(LegacyRuntimeTest, HandlerBitsFollowTheMovieVersionAndTheKindOfObject)
{
    LegacyClipQueries queries(runtime);
    const char* handlers[] = {"onLoad", "onEnterFrame", "onMouseMove", "onData", "onPress", "onRollOver", "onConstruct"};
    constexpr uint32_t kAll = 0x1u | 0x2u | 0x8u | 0x100u | 0x400u | 0x2000u | 0x40000u;
    const struct {
        int32_t kind;
        int32_t version;
        uint32_t expected;
    } cases[] = {
        {display::SCharacter::Sprite, 6, kAll},
        {display::SCharacter::Sprite, 5, 0},
        {display::SCharacter::Button, 6, 0x400u | 0x2000u},
        {display::SCharacter::EditText, 6, 0x400u | 0x2000u},
    };
    int depth = 10;
    for (const auto& c : cases) {
        SObject* object = stage.add(level0, nullptr, depth++, c.kind);
        stage.versions[object] = c.version;
        ScriptObject* script = runtime.clipObject(object);
        for (const char* handler : handlers)
            script->setMemberByName(handler, ScriptAtom::null());
        EXPECT_EQ(queries.clipEventFlags(*object), c.expected) << c.kind << " v" << c.version;
    }
}

}  // namespace
}  // namespace player
