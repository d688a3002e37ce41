#include "tools/amfdump/AmfTreePrinter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AmfTreePrinterTest, PrintsNestedValuesReferencesAndTheFirstMalformedByte)
{
    // {a: "x", me: <itself>, list: [true]}, then the number 1, then a cut-off string.
    const std::vector<std::uint8_t> bytes = {
        0x03, 0x00, 0x01, 'a', 0x02, 0x00, 0x01, 'x', 0x00, 0x02, 'm', 'e', 0x07, 0x00, 0x00,
        0x00, 0x04, 'l', 'i', 's', 't', 0x0A, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x09,
        0x00, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0,
        0x02, 0x00, 0x09, 'h',
    };
    EXPECT_EQ(amfdump::printAmfValues(bytes.data(), bytes.size(), 10),
              "object #0\n"
              "  a: string \"x\"\n"
              "  me: reference to #0\n"
              "  list: array (length 1) #1\n"
              "    0: true\n"
              "number 1\n"
              "malformed value at byte 40\n");
}

}  // namespace
