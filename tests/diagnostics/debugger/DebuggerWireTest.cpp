// The debugger's byte buffer and framing: growth, field encodings, frames split or joined across
// reads, the payload cap, and the defaults of short requests.

#include "diagnostics/debugger/DebuggerWire.h"

#include "diagnostics/debugger/DebuggerHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using diag::DataRecorder;
using diag::FrameAssembler;
using diag::InMessage;
using diag::MessageReader;

std::vector<uint8_t> bytesOf(const DataRecorder& recorder)
{
    return {recorder.data(), recorder.data() + recorder.length()};
}

std::vector<uint8_t> frame(uint32_t type, const std::vector<uint8_t>& payload)
{
    DataRecorder out;
    out.writeU32(uint32_t(payload.size()));
    out.writeU32(type);
    out.writeBytes(payload.data(), payload.size());
    return bytesOf(out);
}

TEST(DataRecorderTest, GrowsToTheAppendPlusTwiceTheContentPlusSlack)
{
    DataRecorder small;
    small.writeU8(1);
    EXPECT_EQ(small.capacity(), 1024);

    DataRecorder empty;
    std::vector<uint8_t> run(1025, 7);
    empty.writeBytes(run.data(), run.size());
    EXPECT_EQ(empty.capacity(), 1025 + 8192);

    DataRecorder partly;
    std::vector<uint8_t> half(1000, 1);
    partly.writeBytes(half.data(), half.size());
    partly.writeBytes(run.data(), run.size());
    EXPECT_EQ(partly.capacity(), 1025 + 2 * 1000 + 8192);
    EXPECT_EQ(partly.length(), 2025);
    EXPECT_EQ(partly.data()[999], 1) << "the old bytes are copied over";
}

TEST(DataRecorderTest, EncodesLittleEndianFieldsAndTerminatedStrings)
{
    DataRecorder out;
    out.writeU16(0x0102);
    out.writeU32(0xFFFFFFFF);
    out.writeU64(0x0807060504030201ull);
    out.writeString(nullptr);
    out.writeVMString(nullptr);
    out.writeString("ab");
    EXPECT_EQ(bytesOf(out), (std::vector<uint8_t> {2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 'a', 'b', 0}));

    out.consume(6);
    EXPECT_EQ(out.length(), 13);
    EXPECT_EQ(out.data()[0], 1);
    out.reset();
    EXPECT_EQ(out.length(), 0);
    EXPECT_EQ(out.capacity(), 1024);
}

TEST(DebuggerWireTest, MessagesCarryTheExactPayloadLength)
{
    DataRecorder out;
    const int32_t start = diag::beginMessage(out, diag::OutMessage::Parameter);
    out.writeString("movie");
    out.writeString("file:///x.mov");
    diag::finishMessage(out, start);
    MessageReader header(out.data(), 8);
    EXPECT_EQ(header.readU32(), 6u + 14u);
    EXPECT_EQ(header.readU32(), 12u);
    EXPECT_EQ(out.length(), 8 + 20);
}

TEST(DebuggerWireTest, BreakpointLocationsAreWidenedFor19AndStayNarrowFor22)
{
    const uint32_t keys[] = {diag::narrowLocation(1, 12), diag::narrowLocation(2, 7)};
    DataRecorder wide;
    diag::writeBreakpointsSet(wide, keys, 2, true);
    EXPECT_EQ(bytesOf(wide), (std::vector<uint8_t> {20, 0, 0, 0, 19, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0}));
    DataRecorder narrow;
    diag::writeBreakpointsSet(narrow, keys, 2, false);
    EXPECT_EQ(bytesOf(narrow), (std::vector<uint8_t> {12, 0, 0, 0, 19, 0, 0, 0, 2, 0, 0, 0, 1, 0, 12, 0, 2, 0, 7, 0}));
    DataRecorder removed;
    diag::writeBreakpointsRemoved(removed, keys, 2);
    EXPECT_EQ(bytesOf(removed), (std::vector<uint8_t> {12, 0, 0, 0, 22, 0, 0, 0, 2, 0, 0, 0, 1, 0, 12, 0, 2, 0, 7, 0}));
}

TEST(DebuggerWireTest, AMovieRecordListsModulesUpToTheFirstWithoutAFileIndexAndAnEmptySlotEndsAtItsId)
{
    diag::DebuggerMovieRecord movie;
    movie.id = 0x1122;
    movie.debugSize = 3;
    movie.scriptVm = false;
    movie.movieSize = 9;
    movie.port = 80;
    movie.url = "u";
    movie.modules = {{5, 1}, {6, 0}, {7, 2}};
    DataRecorder full;
    diag::writeMovieRecord(full, 2, movie);
    EXPECT_EQ(bytesOf(full), (std::vector<uint8_t> {2, 0, 0, 0, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 0, 0, 0, 'u', 0, 0, 1, 0, 0, 0,
                                                    5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    DataRecorder empty;
    diag::writeMovieRecord(empty, 4, diag::DebuggerMovieRecord());
    EXPECT_EQ(bytesOf(empty), (std::vector<uint8_t> {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DebuggerWireTest, ShortPayloadsReadAsZeroAndNullWithTheFlagRaised)
{
    const uint8_t payload[] = {5, 0, 0, 0, 'n', 'a', 'm', 'e', 0};
    MessageReader reader(payload, sizeof payload);
    EXPECT_EQ(reader.readU32(), 5u);
    EXPECT_STREQ(reader.readString(), "name");
    EXPECT_FALSE(reader.error());
    EXPECT_EQ(reader.readU64(), 0u);
    EXPECT_EQ(reader.readString(), nullptr);
    EXPECT_TRUE(reader.error());

    const uint8_t unterminated[] = {'a', 'b'};
    MessageReader open(unterminated, sizeof unterminated);
    EXPECT_EQ(open.readString(), nullptr);

    MessageReader empty(nullptr, 0);
    EXPECT_EQ(empty.readString(), nullptr) << "an empty payload may have no storage";
    EXPECT_EQ(empty.readU8(), 0);
}

TEST(DebuggerWireTest, GetVariableFlagsDefaultWhenTheRequestEndsAfterTheName)
{
    struct Case {
        InMessage type;
        std::vector<uint8_t> tail;
        uint32_t flags;
    } cases[] = {
        {InMessage::GetVariable, {}, 2},
        {InMessage::GetVariableWithGetters, {}, 3},
        {InMessage::GetVariable, {0, 0, 0, 0}, 0},
        {InMessage::GetVariableWithGetters, {8, 0, 0, 0}, 9},
        {InMessage::GetVariable, {1, 0}, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> payload = {0, 0, 0, 0, 0, 0, 0, 0, 'x', 0};
        payload.insert(payload.end(), c.tail.begin(), c.tail.end());
        MessageReader reader(payload.data(), uint32_t(payload.size()));
        reader.readU64();
        reader.readString();
        EXPECT_EQ(diag::readGetVariableFlags(reader, c.type), c.flags) << uint32_t(c.type) << " +" << c.tail.size();
    }
}

struct Received {
    uint32_t type;
    std::vector<uint8_t> payload;
};

TEST(FrameAssemblerTest, DeliversEachFrameOnceWhenItsLastByteArrives)
{
    std::vector<Received> got;
    FrameAssembler assembler([&](uint32_t type, const uint8_t* payload, uint32_t length) {
        got.push_back({type, {payload, payload + length}});
    });
    std::vector<uint8_t> ten = frame(26, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(ten.size(), 18u);
    EXPECT_TRUE(assembler.append(ten.data(), 3));
    EXPECT_TRUE(assembler.append(ten.data() + 3, 14));
    EXPECT_TRUE(got.empty()) << "17 of 18 bytes";
    EXPECT_TRUE(assembler.append(ten.data() + 17, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, 26u);
    EXPECT_EQ(got[0].payload.size(), 10u);
    EXPECT_EQ(assembler.buffered(), 0);

    std::vector<uint8_t> two = frame(15, {});
    std::vector<uint8_t> second = frame(20, {});
    two.insert(two.end(), second.begin(), second.end());
    two.push_back(4);
    EXPECT_TRUE(assembler.append(two.data(), uint32_t(two.size())));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].type, 15u);
    EXPECT_EQ(got[2].type, 20u);
    EXPECT_EQ(assembler.buffered(), 1) << "the next frame's first byte waits";
}

TEST(FrameAssemblerTest, AFrameOverTheCapMakesTheStreamUnusable)
{
    int delivered = 0;
    FrameAssembler assembler([&](uint32_t, const uint8_t*, uint32_t) { ++delivered; });
    std::vector<uint8_t> atCap = {0, 0, 0, 1, 15, 0, 0, 0};
    EXPECT_TRUE(assembler.append(atCap.data(), uint32_t(atCap.size()))) << "16 MiB is still a frame";

    FrameAssembler other([&](uint32_t, const uint8_t*, uint32_t) { ++delivered; });
    std::vector<uint8_t> bytes = frame(15, {});
    const std::vector<uint8_t> over = {1, 0, 0, 1, 15, 0, 0, 0};
    bytes.insert(bytes.end(), over.begin(), over.end());
    EXPECT_FALSE(other.append(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(delivered, 1) << "frames before the oversized one are still delivered";
    EXPECT_EQ(other.buffered(), 0);
}

} // namespace
