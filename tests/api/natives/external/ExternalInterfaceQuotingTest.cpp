#include "api/natives/external/ExternalInterfaceQuoting.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

TEST(ExternalInterfaceQuotingTest, NewContentGetsJsonEscapesAndOldContentOnlyLineEndsAndQuotes)
{
    const std::u16string mixed = u"\"/\u0001\\\n\u00e9";
    const struct {
        int32_t version;
        bool fromError;
        const char* quoted;
    } cases[] = {
        {25, false, "\"\\\"\\/\\u0001\\\\\\n\xc3\xa9\""},
        {25, true, "\"\\\"\\/\\u0001\\\\\\n\xc3\xa9\""},
        {24, false, "\"\\\"/\x01\\\\n\xc3\xa9\""},
        {24, true, "\"\"/\x01\\\n\xc3\xa9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExternalInterfaceQuoting::quote(mixed, c.version, c.fromError), c.quoted) << c.version << " " << c.fromError;
    EXPECT_EQ(ExternalInterfaceQuoting::quote(u"\"/\u0001", 25, false), "\"\\\"\\/\\u0001\"");
}

} // namespace
} // namespace api::testing
