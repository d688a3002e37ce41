// Media promises hand a picked item to script as a stream: an asynchronous file stream over the
// item's file, or the input media stream that releases the platform's encoded bytes in steps;
// either stream's events are relayed on the promise until it closes.
#include "tests/api/natives/storage/FileStreamFixture.h"

#include "api/natives/media/InputMediaStreamClass.h"
#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/media/PlatformMediaBuffer.h"

namespace api::testing {
namespace {

class MediaPromiseTest : public FileStreamTest {
protected:
    MediaPromiseObject* promise(const std::string& uri)
    {
        auto* made = static_cast<MediaPromiseObject*>(vm::atomPointer(construct(Block::ClassId::MediaPromise, {})));
        made->setFields(uri, "image", "DCIM/picked.jpg");
        return made;
    }
    InputMediaStreamObject* mediaStream(size_t size)
    {
        auto* made = static_cast<InputMediaStreamObject*>(vm::atomPointer(construct(Block::ClassId::InputMediaStream, {})));
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i);
        made->attachMediaBuffer(std::make_unique<EncodedMediaBuffer>(std::move(bytes)));
        return made;
    }
};

TEST_F(MediaPromiseTest, APickedFileOpensAsAFileStreamWhoseEventsReachThePromiseUntilItCloses)
{
    const std::string path = at("DCIM/picked.jpg");
    std::filesystem::create_directories(at("DCIM"));
    writeFile(path, std::string(10000, 'j'));
    MediaPromiseObject* picked = promise("file://" + path);
    EXPECT_EQ(textOf(get(get(picked->toAtom(), "file"), "nativePath")), path);
    record(picked->toAtom());

    const vm::Atom stream = invoke(picked->toAtom(), "open");
    ASSERT_TRUE(drainUntil([&] { return heardLine("complete"); }));
    EXPECT_TRUE(heardLine("progress 10000/10000"));
    EXPECT_EQ(numberOf(get(stream, "bytesAvailable")), 10000);
    invoke(picked->toAtom(), "close");
    ASSERT_TRUE(drainUntil([&] { return heardLine("close"); }));

    // The relay ended with the close: the stream's own later events stay with the stream.
    heard.clear();
    invoke(stream, "dispatchEvent", {construct(Block::ClassId::Event, {str("progress")})});
    EXPECT_TRUE(heard.empty());
}

TEST_F(MediaPromiseTest, AnUnreadableFileIsReportedOnThePromiseWithoutEndingTheRelay)
{
    MediaPromiseObject* picked = promise("file://" + at("gone.jpg"));
    record(picked->toAtom());
    const vm::Atom stream = invoke(picked->toAtom(), "open");
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>({"ioError 3003"}));
    invoke(stream, "dispatchEvent", {construct(Block::ClassId::Event, {str("complete")})});
    EXPECT_EQ(heard.back(), "complete");
}

TEST_F(MediaPromiseTest, APromiseWithoutFileOrStreamOpensNothing)
{
    MediaPromiseObject* empty = promise("");
    EXPECT_TRUE(vm::atomIsNull(invoke(empty->toAtom(), "open")));
    EXPECT_TRUE(vm::atomIsNull(get(empty->toAtom(), "file")));
    EXPECT_EQ(failure([&] { invoke(empty->toAtom(), "close"); }), "");
}

TEST_F(MediaPromiseTest, AnInputMediaStreamReleasesItsBytesInStepsOfEightKilobytes)
{
    MediaPromiseObject* captured = promise("");
    InputMediaStreamObject* stream = mediaStream(20000);
    captured->setMediaStream(stream);
    std::vector<double> availableAtProgress;
    std::string firstOverRead;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom*) {
        availableAtProgress.push_back(numberOf(get(stream->toAtom(), "bytesAvailable")));
        if (availableAtProgress.size() == 1)
            firstOverRead = failure([&] { invoke(stream->toAtom(), "readUTFBytes", {number(8193)}); });
    });
    invoke(stream->toAtom(), "addEventListener", {str("progress"), listener->toAtom()});
    record(captured->toAtom());

    EXPECT_EQ(invoke(captured->toAtom(), "open"), stream->toAtom());
    ASSERT_TRUE(drainUntil([&] { return heardLine("complete"); }));
    EXPECT_EQ(heard, std::vector<std::string>({"progress 8192/20000", "progress 16384/20000", "progress 20000/20000", "complete"}));
    EXPECT_EQ(availableAtProgress, std::vector<double>({8192, 16384, 20000}));
    EXPECT_EQ(firstOverRead, "EOFError 2030");
    EXPECT_EQ(numberOf(invoke(stream->toAtom(), "readUnsignedShort")), 0x0001);
    set(stream->toAtom(), "endian", str("littleEndian"));
    EXPECT_EQ(numberOf(invoke(stream->toAtom(), "readUnsignedShort")), 0x0302);

    // A stream whose load completed has no close to report.
    invoke(captured->toAtom(), "close");
    settle();
    EXPECT_FALSE(heardLine("close"));

    EXPECT_EQ(failure([&] { set(stream->toAtom(), "endian", str("LITTLEENDIAN")); }), "ArgumentError 2008");
    EXPECT_EQ(failure([&] { set(stream->toAtom(), "objectEncoding", number(1)); }), "ArgumentError 2008");
}

TEST_F(MediaPromiseTest, ClosingAnInputMediaStreamWhileItLoadsEndsWithClose)
{
    InputMediaStreamObject* stream = mediaStream(50000);
    record(stream->toAtom());
    vm::VMObject* closer = scriptFunction([&](int32_t, vm::Atom*) { invoke(stream->toAtom(), "close"); });
    invoke(stream->toAtom(), "addEventListener", {str("progress"), closer->toAtom()});
    invoke(stream->toAtom(), "open");
    ASSERT_TRUE(drainUntil([&] { return heardLine("close"); }));
    EXPECT_EQ(heard, std::vector<std::string>({"progress 8192/50000", "close"}));

    auto* unattached = static_cast<InputMediaStreamObject*>(vm::atomPointer(construct(Block::ClassId::InputMediaStream, {})));
    EXPECT_EQ(failure([&] { get(unattached->toAtom(), "bytesAvailable"); }), "IOError 2029");
}

// The platform could not encode the picked item.
class UnloadableMediaBuffer final : public PlatformMediaBuffer {
public:
    bool read(void*, uint32_t, uint32_t) override { return false; }
    bool isLoaded() override { return false; }
    uint32_t availableSize() override { return 0; }
    bool load() override { return false; }
};

// A failed load ends the reader, which the player then reaps; the stream object must not reach it
// afterwards.
TEST_F(MediaPromiseTest, AStreamWhoseItemFailsToLoadOutlivesItsReapedReader)
{
    auto* stream = static_cast<InputMediaStreamObject*>(vm::atomPointer(construct(Block::ClassId::InputMediaStream, {})));
    stream->attachMediaBuffer(std::make_unique<UnloadableMediaBuffer>());
    record(stream->toAtom());
    invoke(stream->toAtom(), "open");
    ASSERT_TRUE(drainUntil([&] { return heardLine("ioError 2032"); }));
    player->asyncManager().sweep(player.get());
    invoke(stream->toAtom(), "open");
    invoke(stream->toAtom(), "close");
    EXPECT_EQ(failure([&] { get(stream->toAtom(), "bytesAvailable"); }), "IOError 2029");
}

} // namespace
} // namespace api::testing
