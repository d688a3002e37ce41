// A first-generation movie's debug-information file: its header check, file indices numbered per
// player, line offsets and the breakpoints they carry, register names, and damaged records.

#include "diagnostics/debugger/DataRecorder.h"
#include "diagnostics/debugger/MovieDebugInfo.h"

#include <gtest/gtest.h>

namespace {

using diag::DataRecorder;
using diag::MovieDebugInfo;

// A debug-information file written record by record.
struct DebugFile {
    DataRecorder bytes;

    explicit DebugFile(uint8_t version = 6)
    {
        bytes.writeBytes("FWD", 3);
        bytes.writeU8(version);
    }
    DebugFile& script(uint32_t module, const char* name)
    {
        bytes.writeU32(0);
        bytes.writeU32(module);
        bytes.writeU32(1);
        bytes.writeString(name);
        bytes.writeString("trace(1);");
        return *this;
    }
    DebugFile& line(uint32_t module, uint32_t line, uint32_t offset)
    {
        bytes.writeU32(1);
        bytes.writeU32(module);
        bytes.writeU32(line);
        bytes.writeU32(offset);
        return *this;
    }
    DebugFile& breakpoint(uint32_t module, uint32_t line)
    {
        bytes.writeU32(2);
        bytes.writeU32(line << 16 | module);
        return *this;
    }
    DebugFile& registers(uint32_t offset, uint8_t reg, const char* name)
    {
        bytes.writeU32(5);
        bytes.writeU32(offset);
        bytes.writeU8(1);
        bytes.writeU8(reg);
        bytes.writeString(name);
        return *this;
    }
    bool loadInto(MovieDebugInfo& info) const { return info.load(bytes.data(), uint32_t(bytes.length())); }
};

TEST(MovieDebugInfoTest, OnlyVersionSixAndLaterAreTaken)
{
    diag::FileIndexCounter counter;
    struct Case {
        uint8_t version;
        bool taken;
    } cases[] = {{5, false}, {6, true}, {255, true}};
    for (const Case& c : cases) {
        MovieDebugInfo info(counter);
        EXPECT_EQ(DebugFile(c.version).script(7, "Main.as").loadInto(info), c.taken) << int(c.version);
        EXPECT_EQ(info.scripts().size(), c.taken ? 1u : 0u) << "a refused file changes nothing";
    }
    MovieDebugInfo info(counter);
    const uint8_t other[] = {'F', 'W', 'X', 6};
    EXPECT_FALSE(info.load(other, sizeof other));
    EXPECT_FALSE(info.load(nullptr, 0));
}

TEST(MovieDebugInfoTest, FileIndicesArePerPlayerInTheOrderModulesFirstAppear)
{
    diag::FileIndexCounter counter;
    MovieDebugInfo first(counter);
    MovieDebugInfo second(counter);
    ASSERT_TRUE(DebugFile().script(40, "A.as").line(41, 3, 10).loadInto(first));
    ASSERT_TRUE(DebugFile().script(40, "B.as").loadInto(second));
    EXPECT_EQ(first.scripts().begin()->first, 1u);
    EXPECT_EQ(first.fileIndex(41), 2u);
    EXPECT_EQ(second.scripts().begin()->first, 3u) << "the same module id in another movie is another file";
    EXPECT_EQ(second.scripts().begin()->second.name, "B.as");
}

TEST(MovieDebugInfoTest, ABreakpointOnALineHaltsAtEachOfItsOffsets)
{
    diag::FileIndexCounter counter;
    MovieDebugInfo info(counter);
    ASSERT_TRUE(DebugFile().script(9, "Main.as").line(9, 12, 100).line(9, 12, 140).line(9, 12, 180).line(9, 13, 200)
                    .breakpoint(9, 13).loadInto(info));
    const uint32_t line12 = MovieDebugInfo::key(1, 12);
    EXPECT_FALSE(info.setBreakpoint(MovieDebugInfo::key(1, 14))) << "no byte code on line 14";
    EXPECT_TRUE(info.setBreakpoint(line12));
    for (uint32_t offset : {100u, 140u, 180u, 200u})
        EXPECT_TRUE(info.isBreakpoint(offset)) << offset;
    EXPECT_FALSE(info.isBreakpoint(150));
    EXPECT_EQ(info.breakpointList(), (std::vector<uint32_t> {line12, MovieDebugInfo::key(1, 13)}));
    info.clearBreakpoint(line12);
    EXPECT_FALSE(info.isBreakpoint(140));
    EXPECT_TRUE(info.isBreakpoint(200));

    uint32_t found = 0;
    EXPECT_TRUE(info.lineRecordAt(150, &found));
    EXPECT_EQ(found, line12);
    EXPECT_FALSE(info.lineRecordAt(99, &found));
    EXPECT_TRUE(info.lineOffsetNear(150, true, &found));
    EXPECT_EQ(found, 140u);
    EXPECT_TRUE(info.lineOffsetNear(150, false, &found));
    EXPECT_EQ(found, 180u);
    EXPECT_FALSE(info.lineOffsetNear(201, false, &found));
}

TEST(MovieDebugInfoTest, RegisterNamesHoldFromTheirOffsetOn)
{
    diag::FileIndexCounter counter;
    MovieDebugInfo info(counter);
    ASSERT_TRUE(DebugFile().registers(50, 1, "this").registers(90, 2, "score").loadInto(info));
    EXPECT_EQ(info.registerNamesAt(49), nullptr);
    ASSERT_NE(info.registerNamesAt(89), nullptr);
    EXPECT_EQ(info.registerNamesAt(89)->names, std::vector<std::string> {"this"});
    EXPECT_EQ(info.registerNamesAt(1000)->registers, std::vector<uint8_t> {2});
}

TEST(MovieDebugInfoTest, AnUnknownRecordEndsTheFileAndACutOneReadsAsZeros)
{
    diag::FileIndexCounter counter;
    MovieDebugInfo info(counter);
    DebugFile file;
    file.line(3, 5, 20);
    file.bytes.writeU32(4);
    file.line(3, 6, 30);
    ASSERT_TRUE(file.loadInto(info));
    EXPECT_EQ(info.lineCount(), 1u) << "records after tag 4 are not read";

    MovieDebugInfo cut(counter);
    DebugFile shortFile;
    shortFile.bytes.writeU32(1);
    shortFile.bytes.writeU32(3);
    shortFile.bytes.writeU16(5);
    ASSERT_TRUE(shortFile.loadInto(cut));
    uint32_t found = 0;
    EXPECT_TRUE(cut.lineRecordAt(0, &found)) << "the missing fields read as 0";
    EXPECT_EQ(found, MovieDebugInfo::key(cut.fileIndex(3), 0));
}

} // namespace
