#include "legacy/CustomRequestHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

using legacy::LegacyContext;
using legacy::ScriptAtom;

namespace {

struct RecordingReporter : legacy::HeaderErrorReporter {
    std::vector<std::string> raised;
    void raise(int errorCode, const std::string& argument) override
    {
        raised.push_back(std::to_string(errorCode) + " " + argument);
    }
};

struct Fixture {
    LegacyContext context{8};

    ScriptAtom pairs(std::initializer_list<const char*> texts)
    {
        legacy::ScriptObject* array = context.newArray();
        for (const char* text : texts)
            array->push(context.makeString(legacy::StringRep16::fromUtf8(text)));
        return LegacyContext::objectAtom(array);
    }
};

constexpr const char* kDefault = "application/x-www-form-urlencoded";

TEST(CustomRequestHeadersTest, BuildsTheBlockNewestFirstAndMergesRepeatedNames)
{
    Fixture f;
    struct Case {
        std::initializer_list<const char*> pairs;
        std::string block;
        int customType;
    } cases[] = {
        {{"X-A", "1", "X-B", "2"}, std::string(kDefault) + "\r\nX-B: 2\r\nX-A: 1", 0},
        {{"x-a", "1", "X-A", "2"}, std::string(kDefault) + "\r\nx-a: 2", 0},
        {{"Content-Type", "text/xml", "X-A", "1", "content-type", "text/plain"}, "text/plain\r\nX-A: 1", 1},
        {{"Section", "1", "X-Empty", "", "X-Odd"}, std::string(kDefault) + "\r\nSection: 1", 0},
    };
    for (const Case& c : cases) {
        int customType = 0;
        EXPECT_EQ(legacy::buildCustomRequestHeaders(nullptr, f.pairs(c.pairs), nullptr, nullptr, &customType), c.block);
        EXPECT_EQ(customType, c.customType) << c.block;
    }
}

TEST(CustomRequestHeadersTest, RefusedPairsRaiseForScriptCallersAndVanishForLegacyOnes)
{
    const char* refused[][2] = {
        {"Content_Length", "1"}, {"sec-x", "1"}, {"X-A", "a\nb"}, {"X A", "1"}, {"X:A", "1"}, {"Referer", "x"},
    };
    for (const auto& pair : refused) {
        Fixture f;
        ScriptAtom list = f.pairs({pair[0], pair[1], "X-Ok", "1"});
        EXPECT_EQ(legacy::buildCustomRequestHeaders(nullptr, list, nullptr, nullptr, nullptr),
                  std::string(kDefault) + "\r\nX-Ok: 1")
            << pair[0];
        RecordingReporter reporter;
        EXPECT_EQ(legacy::buildCustomRequestHeaders(nullptr, list, &reporter, nullptr, nullptr), std::nullopt) << pair[0];
        EXPECT_EQ(reporter.raised, std::vector<std::string>{"2096 " + std::string(pair[0])});
    }
}

TEST(CustomRequestHeadersTest, ContentTypeArgumentAndNameChecker)
{
    Fixture f;
    int customType = 0;
    EXPECT_EQ(legacy::buildCustomRequestHeaders("text/csv", f.pairs({}), nullptr, nullptr, &customType), "text/csv");
    EXPECT_EQ(customType, 1);
    EXPECT_EQ(legacy::buildCustomRequestHeaders("bad\ttype", f.pairs({}), nullptr, nullptr, nullptr), kDefault);
    RecordingReporter reporter;
    EXPECT_EQ(legacy::buildCustomRequestHeaders("bad\ttype", f.pairs({}), &reporter, nullptr, nullptr), std::nullopt);

    struct RefuseOnlyX : legacy::HeaderNameChecker {
        bool refuses(const std::string& name) override { return name == "X"; }
    } checker;
    EXPECT_EQ(legacy::buildCustomRequestHeaders(nullptr, f.pairs({"Referer", "r", "X", "1"}), nullptr, &checker, nullptr),
              std::string(kDefault) + "\r\nReferer: r");
}

}  // namespace
