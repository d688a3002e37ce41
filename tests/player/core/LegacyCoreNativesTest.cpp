#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

class LegacyCoreNativesTest : public ::testing::Test {
protected:
    LegacyCoreNativesTest() : runtime(stage, 7) {}

    ScriptAtom callGlobal(const char* function, std::initializer_list<ScriptAtom> arguments)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime.push(*argument);
        runtime.callMethodByName(runtime.getGlobalObject(), function, static_cast<int>(arguments.size()));
        return runtime.pop();
    }
    ScriptObject* native(double classNumber, double method)
    {
        return LegacyContext::asObject(callGlobal("ASnative", {runtime.number(classNumber), runtime.number(method)}));
    }
    ScriptAtom call(ScriptObject* function, std::initializer_list<ScriptAtom> arguments, ScriptObject* self = nullptr)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime.push(*argument);
        runtime.callLegacyFunction(self ? self : runtime.newScriptObject(), nullptr, ScriptAtom::undefined(),
                                   static_cast<int>(arguments.size()), false, function);
        return runtime.pop();
    }
    double number(ScriptAtom value) { return runtime.toNumber(value, true); }
    std::string text(ScriptAtom value) { return runtime.toText(value); }

    testing::LegacyStageFixture stage;
    LegacyRuntime runtime;
};

TEST_F(LegacyCoreNativesTest, NativesAreFoundByTheirNumbers)
{
    EXPECT_EQ(callGlobal("ASnative", {runtime.number(1104), runtime.number(0)}), ScriptAtom::undefined()) << "1104 has no entry";
    EXPECT_EQ(callGlobal("ASnative", {runtime.number(1104), runtime.number(0)}), ScriptAtom::undefined());
    EXPECT_EQ(callGlobal("ASnative", {runtime.number(-5), runtime.number(0)}), ScriptAtom::undefined()) << "-5 is class 0";
    EXPECT_EQ(callGlobal("ASnative", {runtime.number(200)}), ScriptAtom::undefined()) << "two arguments are needed";

    ScriptObject* min = native(200.9, 1.7);
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(min->aux().nativeWord, 1) << "fractions are cut";
    EXPECT_EQ(min->getMember("prototype"), ScriptAtom::undefined());

    ScriptObject* constructor = LegacyContext::asObject(callGlobal("ASconstructor", {runtime.number(1100), runtime.number(0)}));
    ASSERT_NE(constructor, nullptr);
    ScriptObject* prototype = LegacyContext::asObject(constructor->getMember("prototype"));
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(LegacyContext::asObject(prototype->getMember("constructor")), constructor);

    ScriptObject* stageMethod = native(666.9, 1.7);
    ASSERT_NE(stageMethod, nullptr);
    EXPECT_EQ(stageMethod->aux().native, native(666, 0)->aux().native) << "666.9 is class 666";
    EXPECT_EQ(stageMethod->aux().nativeWord, 1);
    EXPECT_EQ(native(4294967296.0 + 101, 0), nullptr) << "saturates to 4294967295, not wrapped to 101";
    EXPECT_EQ(callGlobal("ASnative", {runtime.number(101), runtime.number(4), runtime.number(0)}), ScriptAtom::undefined());

    const int scans = runtime.nativeClassTableScans();
    native(1104, 0);
    native(666, 3);
    EXPECT_EQ(runtime.nativeClassTableScans(), scans) << "known and unknown classes are both remembered";
}

TEST_F(LegacyCoreNativesTest, KeyReadsTheLastKeyUnlessTheFocusIsOutOfReach)
{
    EXPECT_EQ(number(call(native(800, 0), {})), 0) << "no key yet";
    const struct {
        std::int32_t keyOrChar;
        bool special;
        double character;
        double code;
    } keys[] = {{'a', false, 'a', 65}, {18, true, 9, 9}, {19, true, 27, 27}, {6, true, 127, 46}, {13, true, 13, 13}, {1, true, 0, 37}};
    for (const auto& key : keys) {
        stage.key = KeyEventRecord(key.keyOrChar, key.special, false, false, false, false, false, 0);
        EXPECT_EQ(number(call(native(800, 0), {})), key.character) << key.keyOrChar;
        EXPECT_EQ(number(call(native(800, 1), {})), key.code) << key.keyOrChar;
    }
    EXPECT_EQ(call(native(800, 2), {runtime.number(65)}), ScriptAtom::makeBool(false));
    EXPECT_EQ(call(native(800, 3), {runtime.number(20)}), ScriptAtom::makeBool(false));
    EXPECT_EQ(call(native(800, 4), {}), ScriptAtom::makeBool(true));
    EXPECT_EQ(call(native(2, 7), {}), ScriptAtom::makeBool(false)) << "no action block runs";

    // The focus is a clip of another domain: its keys stay hidden from this one.
    runtime.securityContext = runtime.addSecurityContext(3, false);
    stage.focus = stage.add(stage.add(stage.level(0), "form", 1), "field", 1);
    runtime.clipObject(stage.focus);
    runtime.securityContext = runtime.addSecurityContext(4, false);
    EXPECT_EQ(number(call(native(800, 0), {})), 0);
    EXPECT_EQ(number(call(native(800, 1), {})), 0);
    EXPECT_EQ(call(native(800, 4), {}), ScriptAtom::makeBool(false));
}

int g_textsMade = 0;

void countTextMade(legacy::LegacyNativeCall& call)
{
    ++g_textsMade;
    call.result = ScriptAtom::undefined();
}

// Class 1066 takes one argument's text from trusted code and reports anyone else.
TEST_F(LegacyCoreNativesTest, TheTrustedTextSinkMakesTrustedCodesTextAndReportsOthers)
{
    ScriptObject* argument = runtime.newScriptObject();
    ScriptObject* toString = runtime.newScriptObject();
    toString->makeNativeFunction(&countTextMade, 0);
    argument->setMemberByName("toString", LegacyRuntime::objectValue(toString));
    ScriptObject* sink = native(1066, 0);
    g_textsMade = 0;
    runtime.securityContext = runtime.addSecurityContext(3, false);
    EXPECT_EQ(call(sink, {LegacyRuntime::objectValue(argument)}), ScriptAtom::undefined());
    EXPECT_EQ(g_textsMade, 0);
    EXPECT_EQ(runtime.debuggerErrors, std::vector<std::string>{"3: 101"});

    runtime.securityContext = runtime.addSecurityContext(4, true);
    call(sink, {LegacyRuntime::objectValue(argument)});
    call(sink, {LegacyRuntime::objectValue(argument), runtime.number(1)});
    EXPECT_EQ(g_textsMade, 1) << "exactly one argument is taken";
    EXPECT_EQ(runtime.debuggerErrors.size(), 1u);
}

TEST_F(LegacyCoreNativesTest, MathEdges)
{
    EXPECT_EQ(number(call(native(200, 1), {})), INFINITY);
    EXPECT_EQ(number(call(native(200, 2), {})), -INFINITY);
    EXPECT_TRUE(std::isnan(number(call(native(200, 1), {runtime.number(3)})))) << "a missing second value is NaN";
    EXPECT_EQ(number(call(native(200, 1), {runtime.number(3), runtime.number(-2)})), -2);
    EXPECT_EQ(number(call(native(200, 10), {runtime.number(-2.5)})), -2);
    const double random = number(call(native(200, 11), {}));
    EXPECT_TRUE(random >= 0 && random < 1);
    EXPECT_TRUE(std::isnan(number(call(native(200, 20), {runtime.number(1)}))));
}

TEST_F(LegacyCoreNativesTest, PointerAndUpdateRequests)
{
    call(native(9, 0), {});
    call(native(9, 5), {runtime.number(1)});
    EXPECT_EQ(stage.updateRequests, 2) << "any method of class 9 asks";

    EXPECT_EQ(call(native(5, 1), {}), runtime.number(1)) << "hiding a visible pointer";
    EXPECT_FALSE(stage.pointerVisible);
    EXPECT_EQ(call(native(5, 1), {}), runtime.number(0));
    EXPECT_EQ(call(native(5, 0), {}), runtime.number(0));
    EXPECT_TRUE(stage.pointerVisible);
    EXPECT_EQ(call(native(5, 2), {}), ScriptAtom::undefined());
}

TEST_F(LegacyCoreNativesTest, IntegerParsingPicksTheRadixFromThePrefix)
{
    ScriptObject* parseInt = native(100, 2);
    struct Case {
        const char* text;
        double expected;
    } cases[] = {{"017", 15}, {"019", 19}, {"0x1A", 26}, {"12px", 12}, {"-8", -8}};
    for (const Case& c : cases)
        EXPECT_EQ(number(call(parseInt, {runtime.string(c.text)})), c.expected) << c.text;
    EXPECT_EQ(number(call(parseInt, {runtime.string("ff"), runtime.number(16)})), 255);
    EXPECT_TRUE(std::isnan(number(call(parseInt, {runtime.string("zz")}))));
    EXPECT_EQ(text(call(native(100, 5), {runtime.string("a<b&\"c\"")})), "a&lt;b&amp;&quot;c&quot;");
    const ScriptAtom plain = runtime.string("plain");
    EXPECT_EQ(call(native(100, 5), {plain}), plain) << "text without entities comes back as the same string";
    EXPECT_EQ(call(native(3, 0), {runtime.number(1), runtime.number(2)}), ScriptAtom::undefined()) << "one argument only";
}

TEST_F(LegacyCoreNativesTest, NumbersAsTextInARadix)
{
    ScriptObject* toText = native(3, 4);
    EXPECT_EQ(text(call(native(3, 1), {runtime.string("255")})), "255");
    ScriptAtom boxed;
    ASSERT_TRUE(runtime.toObjectAtom(runtime.number(255), boxed));
    ScriptObject* wrapper = LegacyContext::asObject(boxed);
    EXPECT_EQ(text(call(toText, {runtime.number(16)}, wrapper)), "ff");
    EXPECT_EQ(text(call(toText, {runtime.number(37)}, wrapper)), "255") << "a radix outside 2..36 counts as 10";
}

TEST_F(LegacyCoreNativesTest, RegistrationTakesVersionPrefixes)
{
    ScriptObject* target = runtime.newScriptObject();
    call(native(4, 0), {LegacyRuntime::objectValue(target), runtime.number(200), runtime.string("abs,6min,10x,1y"), runtime.number(0)});
    const struct {
        const char* name;
        std::uint16_t bit;
        std::int32_t method;
    } expected[] = {{"abs", 0, 0}, {"min", ScriptSlot::kVersion6Only, 1}, {"x", ScriptSlot::kVersion10Only, 2}, {"y", 0, 3}};
    for (const auto& member : expected) {
        ScriptSlot* slot = target->findSlot(runtime.name(member.name));
        ASSERT_NE(slot, nullptr) << member.name;
        EXPECT_EQ(slot->attributes, member.bit) << member.name;
        EXPECT_EQ(LegacyContext::asObject(slot->value)->aux().nativeWord, member.method) << member.name;
    }
}

TEST_F(LegacyCoreNativesTest, PropertyFlagsSetAndClearAttributes)
{
    ScriptObject* object = runtime.newScriptObject();
    object->setMemberByName("a", runtime.number(1));
    object->setMemberByName("b", runtime.number(2), ScriptSlot::kDontEnum);
    ScriptObject* flags = native(1, 0);
    call(flags, {LegacyRuntime::objectValue(object), runtime.string("a"), runtime.number(ScriptSlot::kReadOnly)});
    EXPECT_EQ(object->findSlot(runtime.name("a"))->attributes, ScriptSlot::kReadOnly);
    call(flags, {LegacyRuntime::objectValue(object), ScriptAtom::null(), runtime.number(ScriptSlot::kDontDelete),
                 runtime.number(ScriptSlot::kDontEnum)});
    EXPECT_EQ(object->findSlot(runtime.name("b"))->attributes, ScriptSlot::kDontDelete);
    EXPECT_EQ(object->findSlot(runtime.name("a"))->attributes, ScriptSlot::kReadOnly | ScriptSlot::kDontDelete);

    ScriptObject* array = runtime.newArray(0);
    for (int i = 0; i < 3; ++i)
        array->push(runtime.number(i));
    call(flags, {LegacyRuntime::objectValue(array), ScriptAtom::null(), runtime.number(0), runtime.number(0)});
    EXPECT_EQ(array->getLength(), 0) << "two empty masks reset the length";
    EXPECT_EQ(array->findSlot(runtime.name("2")), nullptr);
}

TEST_F(LegacyCoreNativesTest, TheActionStackGrowsByDoublingFrom128)
{
    legacy::QuillScriptStack stack(runtime.context().collector());
    stack.push(ScriptAtom::makeIntegerWord(1));
    EXPECT_EQ(stack.capacity(), 128u);
    for (int i = 1; i < 128; ++i)
        stack.push(ScriptAtom::makeIntegerWord(i));
    EXPECT_EQ(stack.capacity(), 128u);
    stack.push(ScriptAtom::null());
    EXPECT_EQ(stack.capacity(), 256u);
    EXPECT_EQ(stack.pop(), ScriptAtom::null());
    EXPECT_EQ(stack.pop(), ScriptAtom::makeIntegerWord(127));
    stack.truncate(0);
    EXPECT_EQ(stack.pop(), ScriptAtom::undefined()) << "an empty stack gives undefined";
}

}  // namespace
}  // namespace player

namespace player {
namespace {

std::vector<int>* g_heard = nullptr;
ScriptObject* g_listeners = nullptr;

// Records which listener heard the event, then takes itself out of the list.
void leavingListener(legacy::LegacyNativeCall& call)
{
    LegacyRuntime& runtime = *static_cast<LegacyRuntime*>(call.player);
    g_heard->push_back(static_cast<int>(runtime.toNumber(call.thisObject->getMember("id"), true)));
    std::vector<ScriptAtom> rest;
    for (std::int32_t i = 0; i < g_listeners->getLength(); ++i) {
        if (LegacyContext::asObject(g_listeners->getIndexedMember(i)) != call.thisObject)
            rest.push_back(g_listeners->getIndexedMember(i));
    }
    g_listeners->setLength(0);
    for (ScriptAtom value : rest)
        g_listeners->push(value);
}

TEST_F(LegacyCoreNativesTest, BroadcastWalksTheLiveListForOldContent)
{
    for (int version : {6, 7}) {
        runtime.actionContextVersion = version;
        std::vector<int> heard;
        g_heard = &heard;
        g_listeners = runtime.newArray(0);
        ScriptObject* handler = runtime.newScriptObject();
        handler->makeNativeFunction(&leavingListener, 0);
        for (int id = 0; id < 3; ++id) {
            ScriptObject* listener = runtime.newScriptObject();
            listener->setMemberByName("id", runtime.number(id));
            listener->setMemberByName("onPing", LegacyRuntime::objectValue(handler));
            g_listeners->push(LegacyRuntime::objectValue(listener));
        }
        ScriptObject* broadcaster = runtime.newScriptObject();
        broadcaster->setMemberByName("_listeners", LegacyRuntime::objectValue(g_listeners));
        EXPECT_EQ(call(native(101, 12), {runtime.string("onPing")}, broadcaster), ScriptAtom::makeBool(true));
        EXPECT_EQ(heard, version == 6 ? std::vector<int>({0, 2}) : std::vector<int>({0, 1, 2})) << version;
    }
}

}  // namespace
}  // namespace player

namespace player {
namespace {

std::string joinedElements(LegacyRuntime& runtime, ScriptAtom array)
{
    ScriptObject* list = LegacyContext::asObject(array);
    std::string out;
    for (std::int32_t i = 0; list && i < list->getLength(); ++i)
        out += (i ? "|" : "") + runtime.toText(list->getIndexedMember(i));
    return out;
}

TEST_F(LegacyCoreNativesTest, SplitFollowsTheContentVersion)
{
    ScriptAtom boxed;
    const struct {
        int version;
        const char* text;
        std::vector<ScriptAtom> arguments;
        int count;
        const char* expected;
    } cases[] = {
        {6, "a,b,,c", {runtime.string(",")}, 4, "a|b||c"},
        {6, "a,b,,c", {runtime.string(","), runtime.number(2)}, 2, "a|b"},
        {6, "abc", {runtime.string("")}, 3, "a|b|c"},
        {5, "abc", {runtime.string("")}, 1, "abc"},
        {5, "abc", {}, 1, "abc"},
        {5, "a--b", {runtime.string("--")}, 1, "a--b"},
        {5, "a-b", {runtime.string("-")}, 2, "a|b"},
        {6, "", {runtime.string("")}, 0, ""},
        {6, "", {runtime.string(",")}, 1, ""},
        {6, "abc", {}, 1, "abc"},
    };
    for (const auto& c : cases) {
        runtime.actionContextVersion = c.version;
        ASSERT_TRUE(runtime.toObjectAtom(runtime.string(c.text), boxed));
        ScriptObject* self = LegacyContext::asObject(boxed);
        for (auto argument = c.arguments.rbegin(); argument != c.arguments.rend(); ++argument)
            runtime.push(*argument);
        runtime.callLegacyFunction(self, nullptr, ScriptAtom::undefined(), static_cast<int>(c.arguments.size()), false, native(251, 12));
        ScriptAtom result = runtime.pop();
        ASSERT_NE(LegacyContext::asObject(result), nullptr);
        EXPECT_EQ(LegacyContext::asObject(result)->getLength(), c.count) << c.version << " " << c.text;
        EXPECT_EQ(joinedElements(runtime, result), c.expected) << c.version << " " << c.text;
    }

    // The player itself calling on a version 5 movie's text, with no movie's code running.
    LegacyRuntime old(stage, 5);
    ASSERT_TRUE(old.toObjectAtom(old.string("abc"), boxed));
    old.push(old.string(""));
    ScriptAtom split;
    old.makeNativeFunction(251, 12, false, split);
    old.callLegacyFunction(LegacyContext::asObject(boxed), nullptr, ScriptAtom::undefined(), 1, false, LegacyContext::asObject(split));
    EXPECT_EQ(joinedElements(old, old.pop()), "a|b|c|") << "the old rule adds one empty element";
}

TEST_F(LegacyCoreNativesTest, StringMethodEdges)
{
    ScriptAtom boxed;
    ASSERT_TRUE(runtime.toObjectAtom(runtime.string("abcdef"), boxed));
    ScriptObject* self = LegacyContext::asObject(boxed);
    EXPECT_EQ(text(call(native(251, 11), {runtime.number(4), runtime.number(1)}, self)), "bcd");
    EXPECT_EQ(text(call(native(251, 11), {runtime.number(6)}, self)), "");
    EXPECT_EQ(text(call(native(251, 13), {runtime.number(-2)}, self)), "ef");
    EXPECT_EQ(text(call(native(251, 10), {runtime.number(-2)}, self)), "ef");
    EXPECT_EQ(text(call(native(251, 5), {runtime.number(6)}, self)), "");
    EXPECT_EQ(number(call(native(251, 8), {runtime.string("cd")}, self)), 2);
    EXPECT_EQ(number(call(native(251, 8), {runtime.string("cd"), runtime.number(5)}, self)), -1);
    EXPECT_EQ(number(call(native(251, 9), {runtime.string("zz")}, self)), -1);
    EXPECT_EQ(text(call(native(251, 14), {runtime.number(65), runtime.number(66)})), "AB");
    ASSERT_TRUE(runtime.toObjectAtom(runtime.string(""), boxed));
    runtime.actionContextVersion = 6;
    EXPECT_TRUE(std::isnan(number(call(native(251, 6), {runtime.number(0)}, LegacyContext::asObject(boxed)))));
    runtime.actionContextVersion = 5;
    EXPECT_EQ(number(call(native(251, 6), {runtime.number(0)}, LegacyContext::asObject(boxed))), 0);

    ASSERT_TRUE(runtime.toObjectAtom(runtime.context().makeString(u"aB\u00e9\u00c9z"), boxed));
    EXPECT_EQ(LegacyContext::asText(call(native(102, 0), {}, LegacyContext::asObject(boxed)))->units(), u"AB\u00e9\u00c9Z")
        << "class 102 maps ASCII letters only";
    EXPECT_EQ(LegacyContext::asText(call(native(102, 7), {}, LegacyContext::asObject(boxed)))->units(), u"ab\u00e9\u00c9z");
}

}  // namespace
}  // namespace player

namespace player {
namespace {

// Answers its receiver's "id" plus the sum of its arguments.
void sumWithId(legacy::LegacyNativeCall& call)
{
    LegacyRuntime& runtime = *static_cast<LegacyRuntime*>(call.player);
    double sum = runtime.toNumber(call.thisObject->getMember("id"), true);
    for (int i = 0; i < call.argumentCount; ++i)
        sum += runtime.toNumber(call.arguments[i], true);
    call.result = runtime.number(sum);
}

TEST_F(LegacyCoreNativesTest, StringConstructorMakesStringObjects)
{
    ScriptObject* self = runtime.newScriptObject();
    runtime.push(runtime.string("abc"));
    runtime.callLegacyFunction(self, nullptr, ScriptAtom::undefined(), 1, true, native(251, 0));
    runtime.pop();
    ASSERT_EQ(self->kind(), ScriptObject::kStringWrapper);
    EXPECT_EQ(text(self->aux().value), "abc");
    const ScriptSlot* length = self->findSlot(runtime.name("length"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->value, runtime.number(3));
    EXPECT_EQ(length->attributes & 3, 3);
    EXPECT_EQ(text(call(native(251, 3), {}, self)), "ABC");

    ScriptObject* watched = runtime.newScriptObject();
    watched->watch(runtime.name("x"), ScriptAtom::fromPointer(native(251, 1), ScriptAtom::kObjectTag), ScriptAtom::undefined());
    runtime.push(runtime.string("abc"));
    runtime.callLegacyFunction(watched, nullptr, ScriptAtom::undefined(), 1, true, native(251, 0));
    runtime.pop();
    EXPECT_EQ(watched->kind(), ScriptObject::kPlain) << "a watched object stays as it is";

    EXPECT_EQ(text(call(native(251, 0), {runtime.number(12)})), "12");
    EXPECT_EQ(call(native(251, 0), {}), runtime.context().emptyStringAtom());
    EXPECT_EQ(call(native(251, 2), {}, runtime.newScriptObject()), ScriptAtom::undefined()) << "valueOf answers only String objects";
    EXPECT_EQ(text(call(native(251, 1), {}, self)), "abc");
}

TEST_F(LegacyCoreNativesTest, EscapeAndUnescape)
{
    const struct {
        const char* text;
        const char* escaped;
    } escapes[] = {{"az09", "az09"}, {"a b&c=d+e", "a%20b%26c%3Dd%2Be"}, {"\xC3\xA9", "%C3%A9"}, {"-_.~/", "%2D%5F%2E%7E%2F"}};
    for (const auto& c : escapes) {
        EXPECT_EQ(text(call(native(100, 0), {runtime.string(c.text)})), c.escaped) << c.text;
        EXPECT_EQ(text(call(native(100, 1), {runtime.string(c.escaped)})), c.text) << c.escaped;
    }
    const struct {
        const char* text;
        const char* unescaped;
    } unescapes[] = {{"a+b", "a+b"}, {"%41%4a%4A", "AJJ"}, {"x%2", "x"}, {"%zz1", "z1"}, {"%", ""}};
    for (const auto& c : unescapes)
        EXPECT_EQ(text(call(native(100, 1), {runtime.string(c.text)})), c.unescaped) << c.text;
    EXPECT_EQ(call(native(100, 0), {}), ScriptAtom::undefined());
}

TEST_F(LegacyCoreNativesTest, ObjectConstructorAndRegisterClass)
{
    ScriptObject* given = runtime.newScriptObject();
    EXPECT_EQ(LegacyContext::asObject(call(native(101, 9), {LegacyRuntime::objectValue(given)})), given);
    ScriptObject* made = LegacyContext::asObject(call(native(101, 9), {ScriptAtom::null()}));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, given);
    ScriptObject* boxed = LegacyContext::asObject(call(native(101, 9), {runtime.string("s")}));
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->kind(), ScriptObject::kStringWrapper);

    // As a constructor on a plain object the given object is what the expression yields.
    ScriptObject* fresh = runtime.newScriptObject();
    runtime.push(LegacyRuntime::objectValue(given));
    runtime.callLegacyFunction(fresh, nullptr, ScriptAtom::undefined(), 1, true, native(101, 9));
    EXPECT_EQ(LegacyContext::asObject(runtime.pop()), given);
    runtime.callLegacyFunction(fresh, nullptr, ScriptAtom::undefined(), 0, true, native(101, 9));
    EXPECT_EQ(LegacyContext::asObject(runtime.pop()), fresh);

    ScriptObject* registerClass = native(101, 8);
    ScriptObject* classFunction = native(101, 3);
    EXPECT_EQ(call(registerClass, {runtime.string("Hero"), runtime.number(1)}), ScriptAtom::makeBool(false)) << "a number is no class";
    EXPECT_EQ(call(registerClass, {runtime.string("Hero")}), ScriptAtom::makeBool(false));
    EXPECT_EQ(call(registerClass, {runtime.string("Hero"), LegacyRuntime::objectValue(classFunction)}), ScriptAtom::makeBool(true));
    EXPECT_EQ(runtime.registeredClass("Hero"), classFunction);
    EXPECT_EQ(call(registerClass, {runtime.string("Hero"), ScriptAtom::null()}), ScriptAtom::makeBool(true));
    EXPECT_EQ(runtime.registeredClass("Hero"), nullptr);
}

TEST_F(LegacyCoreNativesTest, CallAndApplyChooseTheReceiver)
{
    ScriptObject* function = runtime.newScriptObject();
    function->makeNativeFunction(&sumWithId, 0);
    ScriptObject* receiver = runtime.newScriptObject();
    receiver->setMemberByName("id", runtime.number(100));
    EXPECT_EQ(number(call(native(101, 10), {LegacyRuntime::objectValue(receiver), runtime.number(1), runtime.number(2)}, function)), 103);
    ScriptObject* list = runtime.newArray(0);
    list->push(runtime.number(5));
    list->push(runtime.number(6));
    EXPECT_EQ(number(call(native(101, 11), {LegacyRuntime::objectValue(receiver), LegacyRuntime::objectValue(list)}, function)), 111);
    runtime.getGlobalObject()->setMemberByName("id", runtime.number(1));
    EXPECT_EQ(number(call(native(101, 10), {}, function)), 1) << "without a receiver the global object is this";
    EXPECT_EQ(call(native(101, 10), {}, receiver), ScriptAtom::undefined()) << "only functions can be called";
}

}  // namespace
}  // namespace player

namespace player {
namespace {

TEST_F(LegacyCoreNativesTest, NumberAndBooleanObjects)
{
    ScriptObject* number255 = runtime.newScriptObject();
    runtime.push(runtime.number(255));
    runtime.callLegacyFunction(number255, nullptr, ScriptAtom::undefined(), 1, true, native(106, 2));
    runtime.pop();
    ASSERT_EQ(number255->kind(), ScriptObject::kNumberWrapper);
    EXPECT_EQ(text(call(native(106, 1), {runtime.number(16)}, number255)), "ff");
    EXPECT_EQ(text(call(native(106, 1), {runtime.number(37)}, number255)), "255");
    EXPECT_EQ(text(call(native(106, 1), {}, number255)), "255");
    EXPECT_EQ(call(native(106, 0), {}, number255), runtime.number(255));
    EXPECT_EQ(call(native(106, 0), {}, runtime.newScriptObject()), ScriptAtom::undefined()) << "only Number objects answer";
    EXPECT_EQ(call(native(106, 2), {runtime.string("12")}), runtime.number(12));

    ScriptObject* flag = runtime.newScriptObject();
    runtime.push(runtime.number(1));
    runtime.callLegacyFunction(flag, nullptr, ScriptAtom::undefined(), 1, true, native(107, 2));
    runtime.pop();
    EXPECT_EQ(text(call(native(107, 1), {}, flag)), "true");
    EXPECT_EQ(call(native(107, 2), {}), ScriptAtom::undefined()) << "a call without an argument answers nothing";
}

}  // namespace
}  // namespace player
