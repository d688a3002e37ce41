#include "platform/host/darwin/PrivateMemory.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform::darwin {
namespace {

TEST(PrivateMemory, SumsPrivateCleanAndDirty)
{
    std::string path = tests::temporaryPattern("smaps");
    int descriptor = mkstemp(path.data());
    ASSERT_GE(descriptor, 0);
    std::string text = "Rss:                1000 kB\n"
                       "Shared_Clean:        300 kB\n"
                       "Private_Clean:       100 kB\n"
                       "Private_Dirty:        28 kB\n"
                       "Swap:                 50 kB\n";
    ASSERT_EQ(write(descriptor, text.data(), text.size()), ssize_t(text.size()));
    close(descriptor);
    setPrivateMemorySource(path.c_str());
    EXPECT_EQ(privateResidentBytes(), 128u * 1024u);
    setPrivateMemorySource("/nonexistent/smaps_rollup");
    EXPECT_EQ(privateResidentBytes(), 0u);
    setPrivateMemorySource(nullptr);
    unlink(path.c_str());
}

TEST(PrivateMemory, TheProcessHasSomePrivateMemory)
{
    EXPECT_GT(privateResidentBytes(), 0u);
}

} // namespace
} // namespace platform::darwin
