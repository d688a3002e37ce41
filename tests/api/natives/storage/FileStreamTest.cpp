// FileStream over real temporary files: the synchronous stream's block buffer and its deferred
// flush, the asynchronous stream's worker with its events, and the natives' argument and state
// checks.
#include "tests/api/natives/storage/FileStreamFixture.h"

#include <cmath>

namespace api::testing {
namespace {

TEST_F(FileStreamTest, ANewStreamHasItsDefaultsAndRefusesWorkUntilOpened)
{
    const vm::Atom stream = newStream();
    EXPECT_EQ(textOf(get(stream, "endian")), "bigEndian");
    EXPECT_EQ(numberOf(get(stream, "objectEncoding")), 3);
    EXPECT_TRUE(std::isinf(numberOf(get(stream, "readAhead"))));
    set(stream, "readAhead", number(4096.7));
    EXPECT_EQ(numberOf(get(stream, "readAhead")), 4096);

    struct Case {
        const char* name;
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {"negative position before open", [&] { set(stream, "position", number(-1)); }, "ArgumentError 2006"},
        {"NaN read-ahead", [&] { set(stream, "readAhead", number(NAN)); }, "ArgumentError 2006"},
        {"position with no stream", [&] { set(stream, "position", number(5)); }, "IOError 2029"},
        {"read with no stream", [&] { invoke(stream, "readByte"); }, "IOError 2029"},
        {"null file", [&] { invoke(stream, "open", {vm::kNullObjectAtom, str("read")}); }, "TypeError 2007"},
        {"unknown mode", [&] { invoke(stream, "open", {file(at("a")), str("READ")}); }, "ArgumentError 2004"},
        {"a File without a path", [&] { invoke(stream, "open", {construct(Block::ClassId::File, {}), str("read")}); },
         "IllegalOperationError 2037"},
        {"missing file", [&] { invoke(stream, "open", {file(at("missing")), vm::kNullObjectAtom}); }, "IOError 3003"},
        {"endian in capitals", [&] { set(stream, "endian", str("BIGENDIAN")); }, "ArgumentError 2008"},
        {"object encoding 1", [&] { set(stream, "objectEncoding", number(1)); }, "ArgumentError 2008"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.call), c.error) << c.name;
    EXPECT_EQ(textOf(get(stream, "endian")), "bigEndian");

    permissions.refused = "file";
    EXPECT_EQ(failure([&] { newStream(); }).rfind("SecurityError", 0), 0u);
}

TEST_F(FileStreamTest, WhatIsWrittenReadsBackWithItsTypesAndTheStreamChecksItsDirection)
{
    const std::string path = at("deep/folder/data.bin");
    const vm::Atom out = opened(path, "write");
    set(out, "endian", str("littleEndian"));
    invoke(out, "writeInt", {number(-2)});
    invoke(out, "writeUTF", {str("héllo")});
    invoke(out, "writeByte", {number(0x1FF)});
    invoke(out, "writeDouble", {number(2.5)});
    EXPECT_EQ(failure([&] { invoke(out, "readByte"); }), "IOError 2029");
    EXPECT_EQ(failure([&] { invoke(out, "writeUTF", {vm::kNullObjectAtom}); }), "TypeError 2007");
    invoke(out, "close");
    EXPECT_EQ(readFile(path).size(), 4u + 2 + 6 + 1 + 8);

    const vm::Atom in = opened(path, nullptr);
    EXPECT_EQ(numberOf(get(in, "bytesAvailable")), 21);
    EXPECT_EQ(failure([&] { invoke(in, "writeByte", {number(1)}); }), "IOError 2029");
    set(in, "endian", str("littleEndian"));
    EXPECT_EQ(numberOf(invoke(in, "readInt")), -2);
    EXPECT_EQ(textOf(invoke(in, "readUTF")), "héllo");
    set(in, "position", number(12));
    EXPECT_EQ(numberOf(invoke(in, "readByte")), -1);
    set(in, "position", number(12));
    EXPECT_EQ(numberOf(invoke(in, "readUnsignedByte")), 255);
    EXPECT_EQ(failure([&] { invoke(in, "readDouble"); }), "");
    set(in, "position", number(14));
    EXPECT_EQ(failure([&] { invoke(in, "readDouble"); }), "EOFError 2030");
    EXPECT_EQ(numberOf(get(in, "position")), 14);

    invoke(in, "close");
    EXPECT_EQ(failure([&] { get(in, "bytesAvailable"); }), "IOError 2029");
    EXPECT_EQ(failure([&] { invoke(in, "close"); }), "");
}

TEST_F(FileStreamTest, SmallWritesWaitInTheBlockBufferUntilTheQueueDrainsOrItFills)
{
    const std::string path = at("buffered.bin");
    const vm::Atom out = opened(path, "write");
    invoke(out, "writeUTFBytes", {str("0123456789")});
    invoke(out, "writeUTFBytes", {str("abc")});
    EXPECT_EQ(readFile(path), "");
    player->processAsyncMessages(100);
    EXPECT_EQ(readFile(path), "0123456789abc");

    // A write that fills the rest of the block reaches the file at once.
    invoke(out, "writeUTFBytes", {str(std::string(4096 - 13, 'x').c_str())});
    EXPECT_EQ(readFile(path).size(), 4096u);
    invoke(out, "close");
}

TEST_F(FileStreamTest, UpdateWritesAtThePositionReadToAndAppendAlwaysWritesAtTheEnd)
{
    const std::string path = at("update.txt");
    writeFile(path, "abcdefghijklmnopqrst");
    const vm::Atom update = opened(path, "update");
    EXPECT_EQ(textOf(invoke(update, "readUTFBytes", {number(10)})), "abcdefghij");
    invoke(update, "writeUTFBytes", {str("12345")});
    invoke(update, "close");
    EXPECT_EQ(readFile(path), "abcdefghij12345pqrst");

    const vm::Atom append = opened(path, "append");
    invoke(append, "writeUTFBytes", {str("!")});
    EXPECT_EQ(failure([&] { set(append, "position", number(0)); }), "IllegalOperationError 2037");
    invoke(append, "close");
    EXPECT_EQ(readFile(path), "abcdefghij12345pqrst!");

    const vm::Atom truncating = opened(path, "update");
    set(truncating, "position", number(3));
    invoke(truncating, "truncate");
    invoke(truncating, "close");
    EXPECT_EQ(readFile(path), "abc");
}

TEST_F(FileStreamTest, OpeningAgainClosesTheFormerStreamFirst)
{
    const std::string first = at("first.txt");
    const std::string second = at("second.txt");
    writeFile(second, "2");
    const vm::Atom stream = opened(first, "write");
    invoke(stream, "writeUTFBytes", {str("kept")});
    invoke(stream, "open", {file(second), str("read")});
    EXPECT_EQ(readFile(first), "kept");
    EXPECT_EQ(textOf(invoke(stream, "readUTFBytes", {number(1)})), "2");
}

TEST_F(FileStreamTest, AnAsyncReadDeliversProgressUpToTheWholeFileThenOneComplete)
{
    const std::string path = at("big.bin");
    writeFile(path, std::string(20000, 'z'));
    const vm::Atom stream = newStream();
    record(stream);
    invoke(stream, "openAsync", {file(path), str("read")});
    ASSERT_TRUE(drainUntil([&] { return heardLine("complete"); }));
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[heard.size() - 2], "progress 20000/20000");
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "complete"), 1);
    EXPECT_EQ(numberOf(get(stream, "bytesAvailable")), 20000);
    EXPECT_EQ(failure([&] { invoke(stream, "readUTFBytes", {number(20001)}); }), "EOFError 2030");
    invoke(stream, "readUTFBytes", {number(100)});
    EXPECT_EQ(numberOf(get(stream, "position")), 100);
    invoke(stream, "close");
    ASSERT_TRUE(drainUntil([&] { return heardLine("close"); }));
}

TEST_F(FileStreamTest, AnAsyncOpenOfAMissingFileIsOneIoErrorAndNothingElse)
{
    const vm::Atom stream = newStream();
    record(stream);
    invoke(stream, "openAsync", {file(at("nowhere.bin")), str("read")});
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    settle();
    EXPECT_EQ(heard, std::vector<std::string>({"ioError 3003"}));
    EXPECT_EQ(failure([&] { get(stream, "bytesAvailable"); }), "IOError 2029");
}

TEST_F(FileStreamTest, AReadAheadLimitStopsTheWorkerAfterABlockUntilReadingMakesRoom)
{
    const std::string path = at("ahead.bin");
    writeFile(path, std::string(30000, 'r'));
    const vm::Atom stream = newStream();
    record(stream);
    set(stream, "readAhead", number(1000));
    invoke(stream, "openAsync", {file(path), str("read")});
    ASSERT_TRUE(drainUntil([&] { return numberOf(get(stream, "bytesAvailable")) > 0; }));
    settle();
    EXPECT_EQ(numberOf(get(stream, "bytesAvailable")), 8192);
    invoke(stream, "readUTFBytes", {number(7500)});
    ASSERT_TRUE(drainUntil([&] { return numberOf(get(stream, "bytesAvailable")) > 692; }));
    EXPECT_EQ(numberOf(get(stream, "bytesAvailable")), 692 + 8192);
    EXPECT_FALSE(heardLine("complete"));
}

TEST_F(FileStreamTest, QueuedAsyncWritesAllReachTheFileBeforeClose)
{
    const std::string path = at("queued/out.bin");
    const vm::Atom stream = newStream();
    record(stream);
    invoke(stream, "openAsync", {file(path), str("write")});
    const std::string block(1024, 'q');
    for (int i = 0; i < 1024; ++i)
        invoke(stream, "writeUTFBytes", {str(block.c_str())});
    invoke(stream, "close");
    ASSERT_TRUE(drainUntil([&] { return heardLine("close"); }));
    EXPECT_EQ(readFile(path).size(), 1024u * 1024);
    EXPECT_TRUE(heardLine("outputProgress 0/1048576")) << ::testing::PrintToString(heard);
    EXPECT_EQ(heard.back(), "close");
}

TEST_F(FileStreamTest, AnAsyncAppendKeepsItsPositionAtZero)
{
    const std::string path = at("log.txt");
    writeFile(path, "start;");
    const vm::Atom stream = newStream();
    record(stream);
    invoke(stream, "openAsync", {file(path), str("append")});
    EXPECT_EQ(numberOf(get(stream, "position")), 0);
    invoke(stream, "writeUTFBytes", {str("one;")});
    invoke(stream, "writeUTFBytes", {str("two;")});
    EXPECT_EQ(numberOf(get(stream, "position")), 0);
    invoke(stream, "close");
    ASSERT_TRUE(drainUntil([&] { return heardLine("close"); }));
    EXPECT_EQ(readFile(path), "start;one;two;");
}

} // namespace
} // namespace api::testing
