#include "DeviceTextFixtures.h"

#include "platform/host/testing/PrivateFonts.h"

#include <gtest/gtest.h>

namespace text::testing {

void usePrivateFonts()
{
    ASSERT_TRUE(platform::host::testing::usePrivateFonts());
}

std::vector<EChar> run(const std::u16string& text)
{
    std::vector<EChar> chars;
    for (char16_t c : text)
        chars.push_back(EChar{uint16_t(c), {0, 0}});
    return chars;
}

} // namespace text::testing
