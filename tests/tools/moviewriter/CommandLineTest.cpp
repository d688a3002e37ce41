// The command-line tools: every fault is reported on stderr with exit code 2 and leaves no output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Scratch {
    std::string dir;
    Scratch()
    {
        char pattern[] = "/tmp/moviewriterXXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { std::system(("rm -rf " + dir).c_str()); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
    bool exists(const std::string& name) const
    {
        struct stat info;
        return stat((dir + "/" + name).c_str(), &info) == 0;
    }
    // Exit code and stderr of a command.
    int run(const std::string& command, std::string& errors) const
    {
        const int status = std::system((command + " 2>" + dir + "/stderr >/dev/null").c_str());
        std::ifstream in(dir + "/stderr");
        errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(MovieToolsCommandLine, BadDescriptionsStopWithFileLineAndWriteNothing)
{
    Scratch scratch;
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
    Scratch scratch;
    scratch.write("blob.bin", "xyz");
    const std::string path = scratch.write("good.txt", "binary blob file blob.bin\nshowframe\n");
    std::string errors;
    ASSERT_EQ(scratch.run(std::string(MOVIEWRITER_EXECUTABLE) + " " + path + " " + scratch.dir + "/out.swf", errors), 0) << errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/out.swf", errors), 0) << errors;
}

TEST(MovieToolsCommandLine, InspectorFaultsExitWithTwo)
{
    Scratch scratch;
    std::string errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir, errors), 2);
    EXPECT_NE(errors.find("cannot read the file"), std::string::npos) << errors;
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/none.swf", errors), 2);
    scratch.write("cut.swf", std::string("FWS\x0a\x40\x00\x00\x00\x50", 9));
    EXPECT_EQ(scratch.run(std::string(MOVIEINSPECT_EXECUTABLE) + " " + scratch.dir + "/cut.swf", errors), 2);
    EXPECT_NE(errors.find("the header is cut short"), std::string::npos) << errors;
}

} // namespace
