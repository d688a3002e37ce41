#include "legacy/LegacyArraySort.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

class LegacyArrayNativesTest : public ::testing::Test {
protected:
    LegacyArrayNativesTest() : runtime(stage, 7) {}

    ScriptObject* arrayOf(const std::vector<ScriptAtom>& values)
    {
        ScriptObject* array = runtime.newArray(0);
        for (ScriptAtom value : values)
            array->push(value);
        return array;
    }
    ScriptAtom method(ScriptObject* array, int number, std::initializer_list<ScriptAtom> arguments)
    {
        ScriptAtom function = ScriptAtom::undefined();
        runtime.makeNativeFunction(252, static_cast<std::uint32_t>(number), false, function);
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime.push(*argument);
        runtime.callLegacyFunction(array, nullptr, ScriptAtom::undefined(), static_cast<int>(arguments.size()), false,
                                   LegacyContext::asObject(function));
        return runtime.pop();
    }
    std::string joined(ScriptObject* array) { return runtime.toText(method(array, 7, {runtime.string(",")})); }
    std::vector<ScriptAtom> strings(std::initializer_list<const char*> texts)
    {
        std::vector<ScriptAtom> values;
        for (const char* text : texts)
            values.push_back(runtime.string(text));
        return values;
    }

    testing::LegacyStageFixture stage;
    LegacyRuntime runtime;
};

TEST_F(LegacyArrayNativesTest, SortFlagsOrderText)
{
    const struct {
        std::uint32_t flags;
        const char* expected;
    } cases[] = {{0, "C,a,b"}, {legacy::CASEINSENSITIVE, "a,b,C"}, {legacy::DESCENDING, "b,a,C"}};
    for (const auto& c : cases) {
        ScriptObject* array = arrayOf(strings({"b", "a", "C"}));
        ScriptAtom result = method(array, 10, {runtime.number(c.flags)});
        EXPECT_EQ(LegacyContext::asObject(result), array);
        EXPECT_EQ(joined(array), c.expected) << c.flags;
    }
    ScriptObject* array = arrayOf(strings({"b", "a"}));
    EXPECT_EQ(method(array, 10, {runtime.string("x")}), ScriptAtom::undefined()) << "a string is neither function nor flags";
    EXPECT_EQ(joined(array), "b,a");
}

TEST_F(LegacyArrayNativesTest, UniqueAndIndexedSortsLeaveTheArray)
{
    ScriptObject* twins = arrayOf({runtime.number(2), runtime.number(2), runtime.number(1)});
    EXPECT_EQ(method(twins, 10, {runtime.number(legacy::UNIQUESORT | legacy::NUMERIC)}), runtime.number(0));
    EXPECT_EQ(joined(twins), "2,2,1");

    ScriptObject* pair = arrayOf(strings({"b", "a"}));
    ScriptObject* indices = LegacyContext::asObject(method(pair, 10, {runtime.number(legacy::RETURNINDEXEDARRAY)}));
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(joined(indices), "1,0");
    EXPECT_EQ(joined(pair), "b,a");

    ScriptObject* empty = runtime.newArray(0);
    EXPECT_EQ(LegacyContext::asObject(method(empty, 10, {})), empty);
}

TEST_F(LegacyArrayNativesTest, NumericSortsAgreeWithPython)
{
    std::mt19937 random(20261229);
    std::vector<double> numbers;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        const double value = static_cast<double>(static_cast<int>(random() % 2000001) - 1000000) / 8 + i * 1e-3;
        numbers.push_back(value);
        input += std::to_string(value) + "\n";
    }
    std::vector<ScriptAtom> values;
    for (double value : numbers)
        values.push_back(runtime.number(std::stod(std::to_string(value))));
    ScriptObject* array = arrayOf(values);
    method(array, 10, {runtime.number(legacy::NUMERIC)});

    std::string path = tests::temporaryPattern("legacy-sort");
    const int descriptor = mkstemp(path.data());
    ASSERT_GE(descriptor, 0);
    FILE* file = fdopen(descriptor, "w");
    std::fputs(input.c_str(), file);
    std::fclose(file);
    const std::string command = std::string("python3 -c \"import sys; [print(repr(v)) for v in sorted(float(l) for l in open(sys.argv[1]))]\" ") + path;
    FILE* python = popen(command.c_str(), "r");
    ASSERT_NE(python, nullptr);
    std::vector<double> expected;
    char line[64];
    while (std::fgets(line, sizeof line, python))
        expected.push_back(std::stod(line));
    pclose(python);
    std::remove(path.c_str());
    ASSERT_EQ(expected.size(), numbers.size());
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(expected.size()); ++i)
        EXPECT_EQ(runtime.toNumber(array->getIndexedMember(i), true), expected[static_cast<std::size_t>(i)]) << i;
}

TEST_F(LegacyArrayNativesTest, ElementMethods)
{
    ScriptObject* array = arrayOf(strings({"a", "b", "c"}));
    EXPECT_EQ(method(array, 1, {runtime.string("d")}), runtime.number(4));
    EXPECT_EQ(runtime.toText(method(array, 2, {})), "d");
    EXPECT_EQ(array->getLength(), 3);
    method(array, 11, {});
    EXPECT_EQ(runtime.toText(method(array, 9, {})), "c,b,a");
    EXPECT_EQ(runtime.toText(method(array, 7, {runtime.string("-")})), "c-b-a");
}

TEST_F(LegacyArrayNativesTest, ConstructorTakesALengthOrItems)
{
    ScriptAtom constructor = ScriptAtom::undefined();
    runtime.makeNativeFunction(252, 0, false, constructor);
    ScriptObject* self = runtime.newScriptObject();
    runtime.push(runtime.number(3));
    runtime.callLegacyFunction(self, nullptr, ScriptAtom::undefined(), 1, true, LegacyContext::asObject(constructor));
    runtime.pop();
    EXPECT_EQ(self->kind(), ScriptObject::kArray) << "a plain this becomes the array";
    EXPECT_EQ(self->getLength(), 3);

    ScriptObject* items = LegacyContext::asObject(method(runtime.newScriptObject(), 0, {runtime.string("x"), runtime.number(2)}));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(joined(items), "x,2");
    ScriptObject* none = LegacyContext::asObject(method(runtime.newScriptObject(), 0, {}));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getLength(), 0);
    ScriptObject* text = LegacyContext::asObject(method(runtime.newScriptObject(), 0, {runtime.string("3")}));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(joined(text), "3") << "only a number sets the length";
}

TEST_F(LegacyArrayNativesTest, ShiftUnshiftConcat)
{
    ScriptObject* array = arrayOf(strings({"a", "b", "c"}));
    EXPECT_EQ(runtime.toText(method(array, 4, {})), "a");
    EXPECT_EQ(joined(array), "b,c");
    EXPECT_EQ(array->getLength(), 2);
    EXPECT_EQ(method(array, 5, {runtime.string("x"), runtime.string("y")}), runtime.number(4));
    EXPECT_EQ(joined(array), "x,y,b,c");
    EXPECT_EQ(method(runtime.newArray(0), 4, {}), ScriptAtom::undefined());

    ScriptObject* other = arrayOf(strings({"p", "q"}));
    ScriptObject* joinedUp = LegacyContext::asObject(method(array, 3, {LegacyRuntime::objectValue(other), runtime.number(7)}));
    ASSERT_NE(joinedUp, nullptr);
    EXPECT_EQ(joined(joinedUp), "x,y,b,c,p,q,7");
    EXPECT_EQ(joined(array), "x,y,b,c") << "concat leaves its array";
}

TEST_F(LegacyArrayNativesTest, SliceAndSpliceClamp)
{
    const ScriptAtom undefined = ScriptAtom::undefined();
    const struct {
        std::vector<ScriptAtom> arguments;
        const char* expected;
    } slices[] = {
        {{runtime.number(-2)}, "d,e"},
        {{runtime.number(1), runtime.number(3)}, "b,c"},
        {{undefined, runtime.number(-4)}, "a"},
        {{runtime.number(3), runtime.number(1)}, ""},
        {{runtime.number(-9), runtime.number(99)}, "a,b,c,d,e"},
    };
    for (const auto& c : slices) {
        ScriptObject* array = arrayOf(strings({"a", "b", "c", "d", "e"}));
        ScriptAtom result = ScriptAtom::undefined();
        if (c.arguments.size() == 1)
            result = method(array, 6, {c.arguments[0]});
        else
            result = method(array, 6, {c.arguments[0], c.arguments[1]});
        ASSERT_NE(LegacyContext::asObject(result), nullptr);
        EXPECT_EQ(joined(LegacyContext::asObject(result)), c.expected);
        EXPECT_EQ(joined(array), "a,b,c,d,e");
    }

    ScriptObject* array = arrayOf(strings({"a", "b", "c", "d"}));
    ScriptObject* removed = LegacyContext::asObject(method(array, 8, {runtime.number(1)}));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(joined(removed), "b,c,d") << "no count takes the rest";
    EXPECT_EQ(joined(array), "a");

    array = arrayOf(strings({"a", "b", "c", "d"}));
    removed = LegacyContext::asObject(method(array, 8, {runtime.number(-3), runtime.number(1), runtime.string("x"), runtime.string("y")}));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(joined(removed), "b");
    EXPECT_EQ(joined(array), "a,x,y,c,d");
    EXPECT_EQ(array->getLength(), 5);

    for (ScriptAtom count : {undefined, runtime.number(-1)}) {
        array = arrayOf(strings({"a", "b"}));
        EXPECT_EQ(method(array, 8, {runtime.number(0), count}), undefined);
        EXPECT_EQ(joined(array), "a,b");
    }
    EXPECT_EQ(method(array, 8, {}), undefined);
}

TEST_F(LegacyArrayNativesTest, SortOnFields)
{
    auto person = [&](const char* name, int age) {
        ScriptObject* object = runtime.newScriptObject();
        object->setMemberByName("name", runtime.string(name));
        if (age >= 0)
            object->setMemberByName("age", runtime.number(age));
        return LegacyRuntime::objectValue(object);
    };
    auto names = [&](ScriptObject* array) {
        std::string out;
        for (std::int32_t i = 0; i < array->getLength(); ++i) {
            ScriptAtom value = LegacyContext::asObject(array->getIndexedMember(i))->getMember(runtime.name("name"));
            out += (i ? "," : "") + runtime.toText(value);
        }
        return out;
    };
    ScriptObject* people = arrayOf({person("p30", 30), person("p4", 4), person("p12", 12)});
    EXPECT_EQ(LegacyContext::asObject(method(people, 12, {runtime.string("age"), runtime.number(legacy::NUMERIC)})), people);
    EXPECT_EQ(names(people), "p4,p12,p30");
    method(people, 12, {runtime.string("age"), runtime.number(legacy::NUMERIC | legacy::DESCENDING)});
    EXPECT_EQ(names(people), "p30,p12,p4");

    // A missing age stands as undefined, whose text sorts after the digits.
    ScriptObject* ageless = arrayOf({person("none", -1), person("p12", 12)});
    method(ageless, 12, {runtime.string("age")});
    EXPECT_EQ(names(ageless), "p12,none");

    auto pair = [&](const char* a, const char* b) {
        ScriptObject* object = runtime.newScriptObject();
        object->setMemberByName("a", runtime.string(a));
        object->setMemberByName("b", runtime.string(b));
        object->setMemberByName("name", runtime.string((std::string(a) + b).c_str()));
        return LegacyRuntime::objectValue(object);
    };
    ScriptObject* pairs = arrayOf({pair("2", "x"), pair("1", "x"), pair("1", "z"), pair("2", "y")});
    ScriptObject* fieldList = arrayOf(strings({"a", "b"}));
    ScriptObject* flagList = arrayOf({runtime.number(0), runtime.number(legacy::DESCENDING)});
    method(pairs, 12, {LegacyRuntime::objectValue(fieldList), LegacyRuntime::objectValue(flagList)});
    EXPECT_EQ(names(pairs), "1z,1x,2y,2x") << "a ascending, b descending among equal a";

    ScriptObject* twins = arrayOf({person("x", 5), person("y", 5)});
    EXPECT_EQ(method(twins, 12, {runtime.string("age"), runtime.number(legacy::UNIQUESORT)}), runtime.number(0));
    ScriptObject* distinct = arrayOf({person("x", 6), person("y", 5)});
    ScriptObject* indices = LegacyContext::asObject(method(distinct, 12, {runtime.string("age"), runtime.number(legacy::UNIQUESORT | legacy::RETURNINDEXEDARRAY)}));
    ASSERT_NE(indices, nullptr) << "uniqueness compares the fields, not the objects' texts";
    EXPECT_EQ(joined(indices), "1,0");
    EXPECT_EQ(method(distinct, 12, {}), ScriptAtom::undefined());
}

}  // namespace
}  // namespace player
