// The command-line tools: every fault is reported on stderr with exit code 2 and leaves no output.
#include "ScratchDirectory.h"

#include <gtest/gtest.h>

namespace {

TEST(MovieToolsCommandLine, BadDescriptionsStopWithFileLineAndWriteNothing)
{
    ScratchDirectory scratch;
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"version 10\nshowframe\nwobble\n", "bad.txt:3: unknown command \"wobble\""},
        {"place ghost 1\n", "bad.txt:1: undefined symbol \"ghost\""},
        {"binary 3 00\nbinary 3 00\n", "bad.txt:2: duplicate character id 3"},
        {"frames 70000\n", "bad.txt:1: frame count 70000 is out of range"},
        {"binary b file nothere.bin\n", "bad.txt:1: cannot read \"nothere.bin\""},
        {"", "bad.txt:0: the description describes nothing"},
    };
    for (const auto& bad : cases) {
        const std::string path = scratch.write("bad.txt", bad.text);
        std::string errors;
        EXPECT_EQ(scratch.run(std::string(MOVIEWRITER_EXECUTABLE) + " " + path + " " + scratch.dir + "/out.swf", errors), 2);
        EXPECT_NE(errors.find(bad.error), std::string::npos) << errors;
        EXPECT_FALSE(scratch.exists("out.swf"));
    }
}

TEST(MovieToolsCommandLine, AssetsAreFoundBesideTheDescription)
{
    ScratchDirectory scratch;
    scratch.write("blob.bin", "xyz");
    const std::string path = scratch.write("good.txt", "binary blob file blob.bin\nshowframe\n");
    std::string errors;
    ASSERT_EQ(scratch.run(std::string(MOVIEWRITER_EXECUTABLE) + " " + path + " " + scratch.dir + "/out.swf", errors), 0) << errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/out.swf", errors), 0) << errors;
}

TEST(MovieToolsCommandLine, InspectorFaultsExitWithTwo)
{
    ScratchDirectory scratch;
    std::string errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir, errors), 2);
    EXPECT_NE(errors.find("cannot read the file"), std::string::npos) << errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/none.swf", errors), 2);
    scratch.write("cut.swf", std::string("FWS\x0a\x40\x00\x00\x00\x50", 9));
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/cut.swf", errors), 2);
    EXPECT_NE(errors.find("the header is cut short"), std::string::npos) << errors;
}

} // namespace
