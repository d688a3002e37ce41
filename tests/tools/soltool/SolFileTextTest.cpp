#include "tools/soltool/SolFileText.h"

#include <gtest/gtest.h>

namespace {

TEST(SolFileTextTest, WritesFilesTheDumperReadsBack)
{
    std::vector<std::uint8_t> file = soltool::makeSharedObjectFile("state", {{"a", "1"}, {"on", "true"}, {"who", "Mira"}});
    // python3: struct.pack('>HI', 0xBF, 34) + b'TCSO' + struct.pack('>HIH', 4, 0, 5) + b'state' + ...
    ASSERT_GE(file.size(), 40u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 10),
              (std::vector<std::uint8_t>{0x00, 0xBF, 0, 0, 0, std::uint8_t(file.size() - 6), 'T', 'C', 'S', 'O'}));
    EXPECT_EQ(soltool::describeSharedObjectFile(file),
              "name: state\nversion: 4\nsecond flags: 0\nbody word: 0\n"
              "a: number 1\non: true\nwho: string \"Mira\"\n");
}

TEST(SolFileTextTest, SaysWhyAFileIsNotRead)
{
    std::vector<std::uint8_t> file = soltool::makeSharedObjectFile("state", {{"a", "1"}});
    file.resize(9);
    EXPECT_EQ(soltool::describeSharedObjectFile(file).rfind("not a shared-object file", 0), 0u);
}

}  // namespace
