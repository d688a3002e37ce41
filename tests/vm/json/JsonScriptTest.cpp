// JSON.parse and JSON.stringify through the builtin block: argument checks, the indentation
// argument, replacer arrays and revivers.

#include "json/JsonFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/json/JSONClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace jsontest {
namespace {

using vm::Atom;

constexpr int32_t kJsonClassId = 35;

class JsonScriptTest : public JsonTest {
protected:
    Atom json() { return toplevel->getClass(kJsonClassId)->toAtom(); }
    Atom jsonParse(std::initializer_list<Atom> args) { return call(json(), "parse", args); }
    std::string jsonStringify(std::initializer_list<Atom> args) { return utf8(call(json(), "stringify", args)); }
    Atom text(const char* value) { return utf8String(value)->toAtom(); }
};

TEST_F(JsonScriptTest, ClassObjectHoldsTheQs3Namespace)
{
    auto* json = static_cast<vm::JSONClass*>(toplevel->getClass(kJsonClassId));
    vm::Namespace* qs3 = json->qs3Namespace();
    ASSERT_NE(qs3, nullptr);
    EXPECT_TRUE(qs3->uri()->equalsLatin1("urn:ravelmoor:qs3"));
}

TEST_F(JsonScriptTest, ParseAndStringifyRoundTrip)
{
    Atom value = jsonParse({text("{\"a\": [1, 2.5, \"x\\u00e9\"], \"b\": {\"c\": null}}")});
    std::string written = jsonStringify({value});
    EXPECT_TRUE(written == "{\"a\":[1,2.5,\"x\xC3\xA9\"],\"b\":{\"c\":null}}" ||
                written == "{\"b\":{\"c\":null},\"a\":[1,2.5,\"x\xC3\xA9\"]}")
        << written;
    EXPECT_EQ(jsonStringify({vm::kUndefinedAtom}), "null");
    EXPECT_EQ(errorOf([&] { jsonParse({text("[1,]")}); }), 1132);
    EXPECT_EQ(errorOf([&] { jsonParse({vm::kNullStringAtom}); }), 1132);
    EXPECT_EQ(errorOf([&] { jsonParse({vm::kNullObjectAtom}); }), 1132);
}

TEST_F(JsonScriptTest, SpaceGivesAnIndentationOfAtMostTenCharacters)
{
    Atom value = newArray({vm::integerAtom(1)})->toAtom();
    struct Case {
        Atom space;
        std::string indent;
    };
    const Case cases[] = {
        {vm::integerAtom(4), "    "},
        {vm::integerAtom(20), std::string(10, ' ')},
        {number(2.9), "  "},
        {text("           x"), std::string(10, ' ')},
        {text("ab"), "ab"},
        {vm::integerAtom(-1), ""},
        {number(std::numeric_limits<double>::quiet_NaN()), ""},
        {vm::kTrueAtom, ""},
        {newObject()->toAtom(), ""},
    };
    for (const Case& c : cases) {
        std::string expected = c.indent.empty() ? "[1]" : "[\n" + c.indent + "1\n]";
        EXPECT_EQ(jsonStringify({value, vm::kNullObjectAtom, c.space}), expected) << utf8(c.space);
    }
}

TEST_F(JsonScriptTest, ReplacerMustBeNullAFunctionOrAnArray)
{
    Atom value = newObject()->toAtom();
    EXPECT_EQ(errorOf([&] { jsonStringify({value, vm::kUndefinedAtom}); }), 1131);
    EXPECT_EQ(errorOf([&] { jsonStringify({value, vm::integerAtom(5)}); }), 1131);
    EXPECT_EQ(errorOf([&] { jsonStringify({value, text("a")}); }), 1131);
    EXPECT_EQ(jsonStringify({value, vm::kNullObjectAtom}), "{}");
    vm::VMObject* doubler = function([](Atom, int32_t, Atom* args) {
        return vm::atomIsInteger(args[1]) ? vm::integerAtom(vm::atomIntegerValue(args[1]) * 2) : args[1];
    });
    EXPECT_EQ(jsonStringify({newArray({vm::integerAtom(1), vm::integerAtom(2)})->toAtom(), doubler->toAtom()}),
              "[2,4]");
}

TEST_F(JsonScriptTest, ReplacerArrayNamesStringAndNumberMembersOnce)
{
    vm::VMObject* object = newObject();
    put(object, "a", vm::integerAtom(1));
    put(object, "b", vm::integerAtom(2));
    put(object, "true", vm::integerAtom(3));
    object->setUintProperty(1, text("one"));
    vm::ArrayObject* names = newArray({text("a"), vm::integerAtom(1), text("a"), vm::kTrueAtom});
    // A hole is skipped as well.
    names->setUintProperty(6, text("b"));
    EXPECT_EQ(jsonStringify({object->toAtom(), names->toAtom()}), "{\"a\":1,\"1\":\"one\",\"b\":2}");
}

TEST_F(JsonScriptTest, ReviverWalksChildrenFirstWithTheHolderAsThis)
{
    struct Call {
        Atom self;
        std::string key;
        Atom value;
    };
    std::vector<Call> calls;
    vm::VMObject* reviver = function([&](Atom self, int32_t argc, Atom* args) -> Atom {
        EXPECT_EQ(argc, 2);
        calls.push_back({self, utf8(args[0]), args[1]});
        return utf8(args[0]) == "0" ? vm::kUndefinedAtom : args[1];
    });
    Atom result = jsonParse({text("[1, 2]"), reviver->toAtom()});
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].key, "0");
    EXPECT_EQ(calls[0].value, vm::integerAtom(1));
    EXPECT_EQ(calls[1].key, "1");
    EXPECT_EQ(calls[1].value, vm::integerAtom(2));
    EXPECT_EQ(calls[0].self, result);
    EXPECT_EQ(calls[1].self, result);
    EXPECT_EQ(calls[2].key, "");
    EXPECT_EQ(calls[2].value, result);
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(result);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 2u);
    EXPECT_FALSE(array->hasUintProperty(0));
    EXPECT_EQ(array->getUintProperty(1), vm::integerAtom(2));
}

TEST_F(JsonScriptTest, ReviverResultsReplaceOrDeleteMembers)
{
    vm::VMObject* reviver = function([&](Atom, int32_t, Atom* args) -> Atom {
        std::string key = utf8(args[0]);
        if (key == "drop")
            return vm::kUndefinedAtom;
        if (key == "n")
            return text("seen");
        return args[1];
    });
    Atom result = jsonParse({text("{\"drop\": 1, \"keep\": {\"n\": 5, \"drop\": [true]}}"), reviver->toAtom()});
    EXPECT_EQ(jsonStringify({result}), "{\"keep\":{\"n\":\"seen\"}}");
    vm::VMObject* dropAll = function([](Atom, int32_t, Atom*) { return vm::kUndefinedAtom; });
    EXPECT_EQ(jsonParse({text("{\"a\": 1}"), dropAll->toAtom()}), vm::kNullObjectAtom);
    Atom thrown = text("stop");
    vm::VMObject* thrower = function([&](Atom, int32_t, Atom*) -> Atom { core->throwAtom(thrown); });
    EXPECT_EQ(errorOf([&] { jsonParse({text("[[1]]"), thrower->toAtom()}); }), -1);
    EXPECT_EQ(thrownValue(), thrown);
}

TEST_F(JsonScriptTest, ToJsonAndCyclesThroughTheBlock)
{
    vm::VMObject* object = newObject();
    put(object, "toJSON", function([&](Atom, int32_t, Atom* args) { return args[0]; })->toAtom());
    vm::VMObject* holder = newObject();
    put(holder, "key", object->toAtom());
    EXPECT_EQ(jsonStringify({holder->toAtom()}), "{\"key\":\"key\"}");
    put(holder, "self", holder->toAtom());
    EXPECT_EQ(errorOf([&] { jsonStringify({holder->toAtom()}); }), 1129);
}

} // namespace
} // namespace jsontest
