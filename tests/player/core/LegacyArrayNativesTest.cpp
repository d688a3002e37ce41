#include "legacy/LegacyArraySort.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyRuntime.h"
#include "tests/player/core/LegacyStageFixture.h"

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

    char path[] = "/tmp/legacy-sort-XXXXXX";
    const int descriptor = mkstemp(path);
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
    std::remove(path);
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

}  // namespace
}  // namespace player
