#include "tools/legacydump/LegacyModelDump.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LegacyModelDumpTest, PrintsWordsSlotsAndAttributes)
{
    // {a: 3, onPress: true, list: [null]}, then a cut-off string.
    const std::vector<std::uint8_t> bytes = {
        0x03, 0x00, 0x01, 'a', 0x00, 0x40, 0x08, 0, 0, 0, 0, 0, 0,
        0x00, 0x07, 'o', 'n', 'P', 'r', 'e', 's', 's', 0x01, 0x01,
        0x00, 0x04, 'l', 'i', 's', 't', 0x0A, 0x00, 0x00, 0x00, 0x01, 0x05,
        0x00, 0x00, 0x09,
        0x02, 0x00, 0x09, 'h',
    };
    EXPECT_EQ(legacydump::dumpLegacyValues(bytes.data(), bytes.size(), 7),
              "tag 6 kind 6\n"
              "  object kind 0 capacity 4 index none handlers 0x400\n"
              "  [0] a attributes 0x0000\n"
              "    word 0x18 kind 0\n"
              "  [1] onPress attributes 0x0000\n"
              "    word 0x32 kind 18\n"
              "  [2] list attributes 0x0000\n"
              "    tag 6 kind 6\n"
              "      object kind 7 capacity 4 index none handlers 0x0\n"
              "      [0] length attributes 0x0003\n"
              "        word 0x8 kind 0\n"
              "      [1] 0 attributes 0x0000\n"
              "        word 0xa kind 10\n"
              "stopped at byte 39\n");
}

}  // namespace
