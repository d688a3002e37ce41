#include "text/device/EChar.h"
#include "text/device/EDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text {
namespace {

std::vector<EChar> run(std::initializer_list<uint16_t> codes)
{
    std::vector<EChar> chars;
    for (uint16_t code : codes) {
        EChar c{};
        c.code = code;
        chars.push_back(c);
    }
    return chars;
}

TEST(EDeviceTextTest, RunsBecomeBytesOfTheMovieEncodingBeforeVersion6AndUtf8From6)
{
    const std::vector<EChar> chars = run({0x41, 0xE4, 0x20AC});
    const std::string old = EDevice::runToText(chars.data(), 3, 5);
    EXPECT_EQ(std::string(old.c_str(), old.size() + 1), std::string("\x41\xE4\x20\xAC\0", 5));
    EXPECT_EQ(EDevice::runToText(chars.data(), 3, 6), "A\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(EDevice::runToUtf16(chars.data(), 3), u"A\u00E4\u20AC");
    EXPECT_TRUE(EDevice::isAscii(chars.data(), 0));
    EXPECT_TRUE(EDevice::isAscii(chars.data(), 1));
    EXPECT_FALSE(EDevice::isAscii(chars.data(), 2));
}

} // namespace
} // namespace text
