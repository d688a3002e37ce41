// The "verbose only for" rules: ranges of method numbers, patterns and exact names.

#include "../abc/AbcTestSupport.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodFilter.h"
#include "vm/types/MethodInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace abctest {
namespace {

using vm::MethodFilter;

class MethodFilterTest : public AbcTest {
protected:
    std::unique_ptr<MethodFilter> parse(const char* text)
    {
        const char* cursor = text;
        return std::unique_ptr<MethodFilter>(MethodFilter::parse(cursor, ','));
    }
    std::string description(const MethodFilter& filter)
    {
        vm::TextWriter writer(core);
        filter.describe(writer);
        return writer.bufferedText();
    }
};

TEST_F(MethodFilterTest, RangesAndTheirDescriptions)
{
    struct Case {
        const char* rule;
        int64_t inside;
        int64_t outside;
        const char* description;
    };
    const Case cases[] = {
        {"10-", 10, 9, "methods processed in the range 10-"},
        {"-7", 0, 8, "methods processed in the range -7"},
        {"5", 5, 6, "methods processed in the range 5-5"},
        {"3-4", 4, 5, "methods processed in the range 3-4"},
    };
    for (const Case& c : cases) {
        auto filter = parse(c.rule);
        EXPECT_EQ(filter->kind(), MethodFilter::kRange) << c.rule;
        EXPECT_TRUE(filter->matchesNumber(c.inside)) << c.rule;
        EXPECT_FALSE(filter->matchesNumber(c.outside)) << c.rule;
        EXPECT_EQ(description(*filter), c.description);
    }
    EXPECT_TRUE(parse("10-")->matchesNumber(100000));
}

TEST_F(MethodFilterTest, PatternsAndExactNames)
{
    auto pattern = parse("%^p::C/get%");
    EXPECT_EQ(pattern->kind(), MethodFilter::kPattern);
    EXPECT_TRUE(pattern->matchesName("p::C/get x"));
    EXPECT_FALSE(pattern->matchesName("q::C/get x"));
    EXPECT_EQ(description(*pattern), "methods with names matching '^p::C/get'");

    auto broken = parse("%(%");
    EXPECT_FALSE(broken->matchesName("("));
    EXPECT_EQ(description(*broken).rfind("*** REGULAR EXPRESSION PARSE ERROR *** ", 0), 0u);
    EXPECT_NE(description(*broken).find(" in ("), std::string::npos);

    auto exact = parse("global$init");
    EXPECT_EQ(exact->kind(), MethodFilter::kExactName);
    EXPECT_TRUE(exact->matchesName("global$init"));
    EXPECT_FALSE(exact->matchesName("global$init2"));
    EXPECT_EQ(description(*exact), "methods with a name that exactly matches 'global$init'");
}

TEST_F(MethodFilterTest, RulesMatchMethodsOfABlockAndStopAtTheSeparator)
{
    BlockParts parts = BlockParts::minimal();
    vm::PoolObject* pool = parseWithNatives(parts.build());
    vm::MethodInfo* init = pool->methodAt(0);
    const char* rules = "0,global$init,%init$%";
    const char* cursor = rules;
    std::unique_ptr<MethodFilter> first(MethodFilter::parse(cursor, ','));
    std::unique_ptr<MethodFilter> second(MethodFilter::parse(cursor, ','));
    std::unique_ptr<MethodFilter> third(MethodFilter::parse(cursor, ','));
    EXPECT_EQ(*cursor, '\0');
    EXPECT_TRUE(first->matches(init));
    EXPECT_TRUE(second->matches(init));
    EXPECT_TRUE(third->matches(init));
    EXPECT_FALSE(parse("1-")->matches(init));
}

TEST_F(MethodFilterTest, VerboseOnlyRulesSelectTheMethodsTheCoreReports)
{
    vm::PoolObject* pool = parseWithNatives(BlockParts::minimal().build());
    vm::MethodInfo* init = pool->methodAt(0);
    core->options.verbose = vm::kVerboseParse;
    core->options.verboseOnly = "\"7-9,,%^glob%";
    EXPECT_TRUE(core->isVerbose(vm::kVerboseParse, init));
    EXPECT_FALSE(core->isVerbose(vm::kVerboseVerify, init));
    core->options.verboseOnly = "7-9";
    EXPECT_TRUE(core->isVerbose(vm::kVerboseParse, init)) << "rules are parsed once per core";
}

TEST_F(MethodFilterTest, VerboseOnlyRulesThatMatchNothing)
{
    vm::PoolObject* pool = parseWithNatives(BlockParts::minimal().build());
    core->options.verbose = vm::kVerboseParse;
    core->options.verboseOnly = "7-9,other$name";
    EXPECT_FALSE(core->isVerbose(vm::kVerboseParse, pool->methodAt(0)));
    EXPECT_TRUE(core->isVerbose(vm::kVerboseParse));
}

} // namespace
} // namespace abctest
