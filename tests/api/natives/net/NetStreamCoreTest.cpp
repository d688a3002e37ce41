#include "tests/api/natives/net/NetClassesFixture.h"

#include "media/sound/StreamMessage.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "net/rtmp/StreamMessageQueue.h"
#include "net/stream/MediaComponent.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSink.h"
#include "player/LogFiles.h"
#include "tests/player/TestFileManager.h"

#include "vm/core/AtomList.h"
#include "vm/objects/ObjectClass.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using net::stream::NetStreamCore;
using net::rtmp::RtmpCommandCodec;

// The connection a stream rides on, as far as the stream sees it: a chunk writer nothing drains
// but the test, a clock the test moves, and the calls it registers.
class TestConnection final : public net::stream::StreamConnection {
public:
    explicit TestConnection(vm::Toplevel* toplevel) : toplevel_(toplevel) {}
    uint32_t now() const override { return clock; }
    vm::Toplevel* toplevel() const override { return toplevel_; }
    uint32_t objectEncoding() const override { return 0; }
    net::rtmp::ChunkWriter* writer() override { return &chunks; }
    void wakeTransport() override {}
    int32_t registerCall(vm::Atom responder) override
    {
        calls.push_back(responder);
        return int32_t(calls.size()) + 1;
    }
    bool takeCall(int32_t transaction, vm::Atom& responder) override
    {
        const size_t index = size_t(transaction - 2);
        if (transaction < 2 || index >= calls.size() || calls[index] == vm::kUndefinedAtom)
            return false;
        responder = std::exchange(calls[index], vm::kUndefinedAtom);
        return true;
    }
    void respond(vm::Atom, bool isStatus, vm::Atom) override { responses.push_back(isStatus ? "status" : "result"); }
    bool responderHandles(vm::Atom, bool) override { return handlesStatus; }
    void sendConnectionCommand(const std::vector<uint8_t>&, uint32_t) override {}
    void streamIdChanged() override {}
    std::string connectionUri() const override { return uri; }
    void removeStream(NetStreamCore&) override {}
    int32_t contentVersion() const override { return version; }
    int32_t serverCapabilities() const override { return capabilities; }
    bool serverless() const override { return withoutServer; }
    // The tests' sound bytes are stand-ins that no decoder could play; the stream only keeps time.
    bool decodesMedia() const override { return decodes; }

    uint32_t clock = 1000;
    int32_t version = 0;
    int32_t capabilities = 0;
    bool withoutServer = false;
    std::string uri = "rtmp://127.0.0.1/live";
    bool decodes = false;
    bool handlesStatus = true;
    net::rtmp::ChunkWriter chunks {[this] { return clock; }};
    std::vector<vm::Atom> calls;
    std::vector<std::string> responses;

private:
    vm::Toplevel* toplevel_;
};

class NetStreamCoreTest : public NetClassesTest, public net::StreamListener {
protected:
    void SetUp() override
    {
        NetClassesTest::SetUp();
        connection = std::make_unique<TestConnection>(toplevel);
    }
    void TearDown() override
    {
        stream.reset();
        connection.reset();
        NetClassesTest::TearDown();
    }
    NetStreamCore& made()
    {
        stream = std::make_unique<NetStreamCore>(*connection, *this);
        return *stream;
    }
    vm::Atom number(double value) { return core->doubleToAtom(value); }
    vm::Atom call(int32_t method, std::vector<vm::Atom> arguments = {})
    {
        return stream->command(method, arguments.data(), int32_t(arguments.size()));
    }
    // A stream command: the stream, its name, no responder, the values.
    void streamCommand(const char* name, std::vector<vm::Atom> values)
    {
        values.insert(values.begin(), {vm::kNullObjectAtom, str(name), vm::kNullObjectAtom});
        call(202, values);
    }
    // What the stream sent, each command as its values in text ("play 0 null room -2000").
    std::vector<std::string> sent()
    {
        std::vector<std::string> lines;
        while (media::StreamMessage* message = connection->chunks.takeNextMessage()) {
            vm::AtomList values(core->collector());
            RtmpCommandCodec::decode(toplevel, message->payload(), size_t(message->payloadSize()), values);
            std::string line;
            for (uint32_t i = 0; i < values.length(); ++i)
                line += (i ? " " : "") + textOf(values.get(i));
            lines.push_back(line);
            message->release();
        }
        return lines;
    }
    // A data message of the stream from the server, as AMF0 values.
    void serverData(uint32_t timestamp, const std::vector<vm::Atom>& values, uint8_t type = 18)
    {
        std::vector<uint8_t> bytes;
        if (type == 15)
            bytes.push_back(0);
        for (vm::Atom value : values)
            RtmpCommandCodec::encode(toplevel, 0, value, bytes);
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(type, bytes.data(), bytes.size(), timestamp);
        message->setStreamId(1);
        stream->receive(message);
    }
    // Audio messages of the stream every 100 ms from `first` to `last`.
    void audio(uint32_t first, uint32_t last)
    {
        for (uint32_t t = first; t <= last; t += 100) {
            std::vector<uint8_t> sound {0x2f, 1};
            media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, sound.data(), sound.size(), t);
            message->setStreamId(1);
            stream->receive(message);
        }
    }
    void serverStatus(const char* code)
    {
        vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
        set(info, "code", str(code));
        set(info, "level", str("status"));
        std::vector<uint8_t> bytes;
        for (vm::Atom value : {str("onStatus"), number(0), vm::kNullObjectAtom, info->toAtom()})
            RtmpCommandCodec::encode(toplevel, 0, value, bytes);
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(20, bytes.data(), bytes.size(), connection->clock);
        message->setStreamId(1);
        stream->receive(message);
    }
    // Plays "room" on stream 1 of a server that started it, with the buffer time.
    void playing(double bufferSeconds)
    {
        made();
        call(201, {number(1)});
        call(4, {number(bufferSeconds)});
        streamCommand("play", {str("room")});
        stream->receiveEvent(0, 1);
        serverStatus("NetStream.Play.Start");
        stream->service();
        sent();
        seenStatuses.clear();
    }

    // --- StreamListener ---
    void status(const std::string& code, const std::string& level, const std::string& description) override
    {
        seenStatuses.push_back(code + " " + level + (description.empty() ? "" : " " + description));
        if (onStatus)
            onStatus();
    }
    void statusInfo(vm::Atom info) override
    {
        seenStatuses.push_back(textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(info)), "code")));
        if (onStatus)
            onStatus();
    }
    bool streamCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom*) override
    {
        std::string line = name + "(" + std::to_string(count) + ")";
        if (count > 0 && vm::atomKind(arguments[0]) == vm::kObjectTag && !vm::atomIsNullOrUndefined(arguments[0])) {
            const std::string title = textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(arguments[0])), "title"));
            if (title != "undefined")
                line += " " + title;
            const auto member = [&](const char* name) { return textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(arguments[0])), name)); };
            if (member("duration") != "undefined")
                line += " " + member("duration") + " " + member("width") + "x" + member("height");
            if (member("code") != "undefined")
                lastCode = member("code");
        }
        calls.push_back(line);
        return true;
    }
    void dataEvent(const std::string& name, const vm::Atom*, int32_t, double timestamp) override
    {
        events.push_back(name + "@" + std::to_string(int32_t(timestamp * 1000)));
    }
    void streamClosed() override {}
    bool startDownload(const std::string& url, net::StreamDownloadSink& sink) override
    {
        downloads.push_back(url);
        downloadSink = &sink;
        return true;
    }

    int32_t globalSoundVolume() override { return globalVolume; }
    // Each notice with the number of statuses heard before it.
    void streamPlaying(bool active) override { playingNotices.emplace_back(active, seenStatuses.size()); }

    std::unique_ptr<TestConnection> connection;
    int32_t globalVolume = 100;
    std::vector<std::pair<bool, size_t>> playingNotices;
    std::vector<std::string> events;
    std::unique_ptr<NetStreamCore> stream;
    std::vector<std::string> seenStatuses;
    std::vector<std::string> calls;
    std::vector<std::string> downloads;
    net::StreamDownloadSink* downloadSink = nullptr;
    // The code of the last handler argument that had one.
    std::string lastCode;
    std::function<void()> onStatus;
};

TEST_F(NetStreamCoreTest, ANewStreamAndItsClock)
{
    NetStreamCore& engine = made();
    EXPECT_EQ(engine.bufferTime(), 0u);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(400)), 600);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(450)), 3);
    EXPECT_EQ(engine.recordedMinimumBuffer(), 2000u);
    EXPECT_EQ(engine.direction(), NetStreamCore::kIdle);
    EXPECT_EQ(engine.streamId(), 0u);
    for (auto which : {net::StreamPeer::Flag::kAudioReliable, net::StreamPeer::Flag::kVideoReliable, net::StreamPeer::Flag::kDataReliable})
        EXPECT_TRUE(engine.flag(which));
    EXPECT_EQ(NetStreamCore::kAudioReliable, 2u);
    EXPECT_EQ(engine.streamClock(), 0);
    connection->clock += 250;
    EXPECT_EQ(engine.streamClock(), 250);
    EXPECT_EQ(engine.statistics().uri, std::optional<std::string>("rtmp://127.0.0.1/live"));
    // Closing a stream that never played raises nothing.
    call(0);
    EXPECT_TRUE(seenStatuses.empty());
    EXPECT_EQ(engine.direction(), NetStreamCore::kIdle);
    // A connection made with "null" has no URI to copy.
    connection->uri = "NULL";
    EXPECT_FALSE(made().statistics().uri);
}

// The info command names the twenty figures; a stream its connection let go of reads them all as 0.
TEST_F(NetStreamCoreTest, TheInfoObjectNamesItsFiguresAndIsZeroWithoutAnEngine)
{
    playing(1);
    audio(0, 200);
    const auto info = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(call(343))); };
    EXPECT_DOUBLE_EQ(core->atomToNumber(get(info(), "audioByteCount")), 6);
    EXPECT_DOUBLE_EQ(core->atomToNumber(get(info(), "byteCount")), 6);
    stream->detach();
    vm::VMObject* detached = info();
    for (const char* name :
         {"currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond", "audioByteCount", "videoBytesPerSecond",
          "videoByteCount", "dataBytesPerSecond", "dataByteCount", "droppedFrames", "playbackBytesPerSecond", "audioBufferByteLength",
          "videoBufferByteLength", "dataBufferByteLength", "audioBufferLength", "videoBufferLength", "dataBufferLength", "SRTT",
          "audioLossRate", "videoLossRate"}) {
        EXPECT_TRUE(net::rtmp::isNumber(get(detached, name))) << name;
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(detached, name)), 0) << name;
    }
}

TEST_F(NetStreamCoreTest, PlayWithOptionsBecomesPlayOrGoesToTheServer)
{
    made();
    call(201, {number(1)});
    const auto play2 = [&](std::initializer_list<std::pair<const char*, vm::Atom>> members) {
        vm::VMObject* options = toplevel->objectClass()->newPlainInstance();
        for (const auto& [name, value] : members)
            set(options, name, value);
        streamCommand("play2", {options->toAtom()});
        return options;
    };
    play2({{"streamName", str("room")}, {"transition", str("stop")}});
    EXPECT_EQ(sent(), (std::vector<std::string> {"play 0 null false"}));
    play2({{"streamName", str("room")}, {"transition", str("append")}});
    EXPECT_EQ(sent(), (std::vector<std::string> {"play 0 null room -2 -1 false"}));
    play2({{"streamName", str("room")}, {"start", number(3)}, {"len", number(2)}});
    EXPECT_EQ(sent(), (std::vector<std::string> {"play 0 null room 3000 2000"}));
    // A switch from before the playhead fails; one to come goes as it is.
    stream->receiveEvent(0, 1);
    stream->service();
    sent();
    vm::VMObject* options = play2({{"streamName", str("other")}, {"transition", str("switch")}, {"offset", number(-1)}});
    EXPECT_DOUBLE_EQ(core->atomToNumber(get(options, "offset")), 0);
    EXPECT_EQ(sent().size(), 1u);
    seenStatuses.clear();
    // Only a responder takes a transaction id.
    vm::VMObject* responder = toplevel->objectClass()->newPlainInstance();
    call(202, {vm::kNullObjectAtom, str("receiveVideo"), responder->toAtom(), vm::kFalseAtom});
    call(202, {vm::kNullObjectAtom, str("receiveAudio"), vm::kNullObjectAtom, vm::kTrueAtom});
    EXPECT_EQ(sent(), (std::vector<std::string> {"receiveVideo 2 null false", "receiveAudio 0 null true"}));
    // Commands sent before the server named the stream wait for its id.
    made();
    streamCommand("play", {str("room")});
    EXPECT_TRUE(sent().empty());
    call(201, {number(7)});
    EXPECT_EQ(sent(), (std::vector<std::string> {"play 0 null room"}));
}

TEST_F(NetStreamCoreTest, TheBufferTimeGivesThePipelineItsLengthAndTheServerOneEvent)
{
    for (auto [bufferTime, pipeline] : {std::pair {100u, 2000u}, {1000u, 650u}, {400u, 100u}, {0u, 0u}, {5000u, 2000u}})
        EXPECT_EQ(NetStreamCore::pipelineBufferFor(bufferTime), pipeline) << bufferTime;
    NetStreamCore& engine = made();
    call(201, {number(1)});
    call(4, {number(1.5)});
    call(4, {number(1.5)});
    EXPECT_EQ(engine.bufferLengthEventsSent(), 1);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(302)), 1.5);
    call(4, {number(-3)});
    EXPECT_EQ(engine.bufferTime(), 0u);
}

// Without a server the buffer time is never below the recorded minimum, and only appended bytes
// take a maximum buffer time.
TEST_F(NetStreamCoreTest, BufferTimesOfAStreamWithoutAServer)
{
    connection->withoutServer = true;
    connection->version = 10;
    made();
    for (auto [asked, stored] : {std::pair {0.1, 2.0}, {0.0, 2.0}, {5.0, 5.0}}) {
        call(4, {number(asked)});
        EXPECT_DOUBLE_EQ(core->atomToNumber(call(302)), stored) << asked;
    }
    streamCommand("play", {str("clip.flv")});
    call(411, {number(4)});
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(410)), 0);
    streamCommand("play", {vm::kNullObjectAtom});
    ASSERT_TRUE(stream->generatesData());
    call(411, {number(4)});
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(410)), 4);
}

TEST_F(NetStreamCoreTest, AServerStreamWaitsForItsStartAndDeliversDataOnTime)
{
    made();
    call(201, {number(1)});
    call(4, {number(0.1)});
    streamCommand("play", {str("room")});
    vm::VMObject* meta = toplevel->objectClass()->newPlainInstance();
    set(meta, "title", str("room"));
    set(meta, "width", number(-1));
    set(meta, "height", number(240));
    audio(0, 3000);
    serverData(0, {str("onMetaData"), meta->toAtom()});
    serverData(500, {str("onCuePoint"), str("half")});
    serverData(500, {str("close")});
    serverData(500, {str("|RtmpSampleAccess")});
    stream->service();
    connection->clock += 600;
    stream->service();
    // Not before the server's start, however much is buffered: the clock stands.
    EXPECT_EQ(calls, (std::vector<std::string> {"onMetaData(1) room"}));
    EXPECT_DOUBLE_EQ(stream->playhead(), 0);
    EXPECT_EQ(stream->videoWidth(), 0);
    EXPECT_EQ(stream->videoHeight(), 0);
    serverStatus("NetStream.Play.Start");
    stream->service();
    connection->clock += 600;
    stream->service();
    // "close" is never called; a sample access message without values leaves both off.
    EXPECT_EQ(calls, (std::vector<std::string> {"onMetaData(1) room", "onCuePoint(1)"}));
    // Each called handler is also an event at its message's time; "close" is neither.
    EXPECT_EQ(events, (std::vector<std::string> {"onMetaData@0", "onCuePoint@500"}));
    EXPECT_FALSE(stream->flag(net::StreamPeer::Flag::kAudioSampleAccess));
    EXPECT_FALSE(stream->flag(net::StreamPeer::Flag::kVideoSampleAccess));
    EXPECT_GE(stream->playhead(), 0.5);
    EXPECT_NE(std::find(seenStatuses.begin(), seenStatuses.end(), "NetStream.Buffer.Full status"), seenStatuses.end());
}

// A file played without a server starts at 2,000 ms buffered, before its longer buffer time is
// full: playing takes its sound's codec from the first queued message.
TEST_F(NetStreamCoreTest, AProgressiveStreamIsReadyOnceTwoSecondsAreBuffered)
{
    connection->withoutServer = true;
    made();
    call(4, {number(5)});
    streamCommand("play", {str("clip.flv")});
    ASSERT_EQ(downloads, (std::vector<std::string> {"clip.flv"}));
    const auto audioCodec = [&] {
        stream->service();
        return core->atomToNumber(call(313));
    };
    audio(0, 1900);
    EXPECT_DOUBLE_EQ(audioCodec(), 2048);
    audio(2000, 2000);
    EXPECT_DOUBLE_EQ(audioCodec(), 2);
    EXPECT_EQ(std::find(seenStatuses.begin(), seenStatuses.end(), "NetStream.Buffer.Full status"), seenStatuses.end());
}

// Up to version 14 a paused file's buffer events wait for the resume; later content hears them.
TEST_F(NetStreamCoreTest, APausedFilesBufferEventsWaitForTheResumeUpToVersion14)
{
    connection->withoutServer = true;
    for (auto [version, heardWhilePaused] : {std::pair {14, false}, {15, true}}) {
        SCOPED_TRACE(version);
        connection->version = version;
        made();
        streamCommand("play", {str("clip.flv")});
        audio(0, 3000);
        for (int32_t step = 0; step < 5; ++step) {
            connection->clock += 100;
            stream->service();
        }
        streamCommand("pause", {vm::kTrueAtom});
        seenStatuses.clear();
        stream->buffer().markInputEnded();
        for (int32_t step = 0; step < 5; ++step) {
            connection->clock += 100;
            stream->service();
        }
        const auto flushed = [&] { return std::count(seenStatuses.begin(), seenStatuses.end(), "NetStream.Buffer.Flush status"); };
        EXPECT_EQ(flushed(), heardWhilePaused ? 1 : 0) << ::testing::PrintToString(seenStatuses);
        streamCommand("pause", {vm::kFalseAtom});
        for (int32_t step = 0; step < 5; ++step) {
            connection->clock += 100;
            stream->service();
        }
        EXPECT_EQ(flushed(), 1) << ::testing::PrintToString(seenStatuses);
    }
}

// No server tells the end of a file: from version 12 on the engine calls onPlayStatus with the
// play complete and raises its data event at the time the file ended.
TEST_F(NetStreamCoreTest, AFileThatPlayedToItsEndCompletesFromVersion12)
{
    connection->withoutServer = true;
    for (auto [version, heard] : {std::pair {12, true}, {11, false}}) {
        SCOPED_TRACE(version);
        connection->version = version;
        calls.clear();
        events.clear();
        made();
        streamCommand("play", {str("clip.flv")});
        audio(0, 2000);
        stream->buffer().markInputEnded();
        for (int32_t step = 0; step < 30; ++step) {
            connection->clock += 100;
            stream->service();
        }
        if (heard) {
            EXPECT_EQ(calls, (std::vector<std::string> {"onPlayStatus(1)"}));
            EXPECT_EQ(lastCode, "NetStream.Play.Complete");
            EXPECT_EQ(events, (std::vector<std::string> {"onPlayStatus@2000"}));
        } else {
            EXPECT_TRUE(calls.empty()) << ::testing::PrintToString(calls);
            EXPECT_TRUE(events.empty());
        }
    }
}

// A file that runs dry buffers longer from then on: 5 s after the first underrun, 10 s after the next.
TEST_F(NetStreamCoreTest, EachUnderrunOfAFileRaisesItsMinimumBuffer)
{
    connection->withoutServer = true;
    made();
    streamCommand("play", {str("clip.flv")});
    uint32_t sent = 0;
    for (auto [grown, buffered] : {std::pair {5000u, 2000u}, {10000u, 5000u}}) {
        audio(sent, sent + buffered);
        sent += buffered + 100;
        for (int32_t step = 0; step < 200 && stream->recordedMinimumBuffer() != grown; ++step) {
            connection->clock += 100;
            stream->service();
        }
        EXPECT_EQ(stream->recordedMinimumBuffer(), grown);
        EXPECT_EQ(stream->bufferTime(), grown);
    }
}

// The server's end of the stream (StreamEOF) stands until it begins the stream again, as a
// stream begin or as a recorded stream.
TEST_F(NetStreamCoreTest, TheServersEndOfTheStreamStandsUntilItSendsTheStreamAgain)
{
    for (uint16_t again : {0, 4}) {
        SCOPED_TRACE(again);
        playing(1);
        stream->receiveEvent(1, 1);
        stream->service();
        EXPECT_TRUE(stream->buffer().inputEnded());
        stream->receiveEvent(again, 1);
        stream->service();
        EXPECT_FALSE(stream->buffer().inputEnded());
    }
}

// Without a buffer time data waits for the sound up to its time, unless the sound stood still
// for more than 500 ms.
TEST_F(NetStreamCoreTest, UnbufferedDataWaitsForItsSound)
{
    playing(0);
    audio(0, 300);
    serverData(200, {str("onCuePoint")});
    serverData(1000, {str("onCuePoint")});
    stream->service();
    EXPECT_EQ(events, (std::vector<std::string> {"onCuePoint@200"}));
    audio(400, 1000);
    stream->service();
    EXPECT_EQ(events, (std::vector<std::string> {"onCuePoint@200", "onCuePoint@1000"}));
    serverData(5000, {str("onCuePoint")});
    connection->clock += 400;
    stream->service();
    EXPECT_EQ(events.size(), 2u);
    connection->clock += 200;
    stream->service();
    EXPECT_EQ(events.back(), "onCuePoint@5000");
}

TEST_F(NetStreamCoreTest, DataMessagesReadAtMost64ValuesAndTheLastPlayCompleteWaitsForTheEnd)
{
    playing(0.1);
    std::vector<vm::Atom> many {str("onCuePoint")};
    for (int32_t i = 0; i < 69; ++i)
        many.push_back(number(i));
    serverData(0, many);
    audio(0, 300);
    vm::VMObject* complete = toplevel->objectClass()->newPlainInstance();
    set(complete, "code", str("NetStream.Play.Complete"));
    for (const char* title : {"first", "second"}) {
        set(complete, "title", str(title));
        serverData(0, {str("onPlayStatus"), complete->toAtom()});
    }
    stream->service();
    EXPECT_EQ(calls, (std::vector<std::string> {"onCuePoint(63)"}));
    calls.clear();
    serverStatus("NetStream.Play.Stop");
    for (int32_t frame = 0; frame < 5; ++frame) {
        connection->clock += 100;
        stream->service();
    }
    EXPECT_EQ(calls, (std::vector<std::string> {"onPlayStatus(1) second"}));
}

// An FLV file of tags (type, timestamp, body).
std::vector<uint8_t> flvFile(const std::vector<std::tuple<uint8_t, uint32_t, std::vector<uint8_t>>>& tags)
{
    std::vector<uint8_t> file {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (const auto& [type, time, body] : tags) {
        const auto size = uint32_t(body.size());
        const uint8_t header[11] = {type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), uint8_t(time >> 16), uint8_t(time >> 8),
                                    uint8_t(time), uint8_t(time >> 24), 0, 0, 0};
        file.insert(file.end(), std::begin(header), std::end(header));
        file.insert(file.end(), body.begin(), body.end());
        const uint32_t previous = size + 11;
        file.insert(file.end(), {uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8), uint8_t(previous)});
    }
    return file;
}

// Preloading a file without a server: the data ahead of the media reaches the client at once; the
// empty data message that marks the media after it ends the preload with the play complete, and
// the rest of the file plays on its clock.
TEST_F(NetStreamCoreTest, APreloadEndsWithPlayCompleteWhereTheMediaBegins)
{
    connection->withoutServer = true;
    made();
    stream->markPreloading();
    vm::VMObject* options = toplevel->objectClass()->newPlainInstance();
    set(options, "streamName", str("clip.flv"));
    streamCommand("loadMetadata", {options->toAtom()});
    ASSERT_EQ(downloads, (std::vector<std::string> {"clip.flv"}));
    ASSERT_NE(downloadSink, nullptr);
    const auto amf = [&](std::initializer_list<vm::Atom> values) {
        std::vector<uint8_t> bytes;
        for (vm::Atom value : values)
            RtmpCommandCodec::encode(toplevel, 0, value, bytes);
        return bytes;
    };
    vm::VMObject* meta = toplevel->objectClass()->newPlainInstance();
    set(meta, "title", str("clip"));
    std::vector<std::tuple<uint8_t, uint32_t, std::vector<uint8_t>>> tags {{18, 0, amf({str("onMetaData"), meta->toAtom()})}};
    for (uint32_t t = 0; t <= 3000; t += 100) {
        tags.emplace_back(8, t, std::vector<uint8_t> {0x2f, 1});
        if (t == 1500)
            tags.emplace_back(18, t, amf({str("onCuePoint"), str("half")}));
    }
    const std::vector<uint8_t> file = flvFile(tags);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(306)), 0) << "no total announced yet";
    downloadSink->downloaded(file.data(), int64_t(file.size()), int64_t(file.size()));
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(306)), double(file.size()));
    const auto serviceUntil = [&](const std::function<bool()>& done) {
        for (int32_t pass = 0; pass < 2000 && !done(); ++pass) {
            stream->service();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    ASSERT_TRUE(serviceUntil([&] { return calls.size() >= 2; })) << ::testing::PrintToString(calls);
    EXPECT_TRUE(serviceUntil([&] { return core->atomToNumber(call(305)) == double(file.size()); })) << core->atomToNumber(call(305));
    EXPECT_EQ(calls, (std::vector<std::string> {"onMetaData(1) clip", "onPlayStatus(1)"}));
    EXPECT_EQ(lastCode, "NetStream.Play.Complete");
    // The cue point after the marker waits for its time instead of coming with the preload.
    ASSERT_TRUE(serviceUntil([&] { return stream->bufferLength() >= 2000; })) << stream->bufferLength();
    EXPECT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
    ASSERT_TRUE(serviceUntil([&] {
        connection->clock += 20;
        return calls.size() > 2;
    })) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), "onCuePoint(1)");
    EXPECT_GE(stream->playhead(), 1.5);
}

TEST_F(NetStreamCoreTest, ACloseFromAStatusHandlerWaitsForTheNextPlay)
{
    playing(0.1);
    onStatus = [&] { call(0); };
    serverStatus("NetStream.Play.Reset");
    stream->service();
    onStatus = nullptr;
    EXPECT_EQ(stream->direction(), NetStreamCore::kPlaying);
    streamCommand("play", {str("next")});
    EXPECT_EQ(sent(), (std::vector<std::string> {"closeStream 0 null", "play 0 null next"}));
    EXPECT_EQ(stream->direction(), NetStreamCore::kPlaying);
}

TEST_F(NetStreamCoreTest, ASwitchWithoutAnOffsetGoesFromWhatIsBuffered)
{
    // A server that switches on time (capability 0x80) has the feeding stop at the switch.
    connection->capabilities = 0x80;
    for (auto [last, offset] : {std::pair {12000u, 13.0}, {10002u, 12.0}}) {
        playing(0.1);
        audio(0, 10000);
        audio(last, last);
        stream->service();
        connection->clock += 10000;
        stream->service();
        ASSERT_DOUBLE_EQ(stream->playhead(), 10);
        vm::VMObject* options = toplevel->objectClass()->newPlainInstance();
        set(options, "streamName", str("other"));
        set(options, "transition", str("switch"));
        set(options, "offset", number(-1));
        streamCommand("play2", {options->toAtom()});
        EXPECT_DOUBLE_EQ(core->atomToNumber(get(options, "offset")), offset) << last;
        EXPECT_EQ(stream->state().transitionTarget.load(), int32_t(offset * 1000));
        EXPECT_EQ(sent().size(), 1u);
        // A given offset at or before the stream's time fails.
        set(options, "offset", number(9));
        streamCommand("play2", {options->toAtom()});
        EXPECT_EQ(seenStatuses.back(), "NetStream.Play.Failed error Switch offset is earlier than current stream time");
        EXPECT_TRUE(sent().empty());
        // The server's transition lifts the limit, and so do its in-buffer position events.
        serverStatus("NetStream.Play.Transition");
        stream->service();
        EXPECT_EQ(stream->state().transitionTarget.load(), -1);
        for (uint16_t event : {43, 44, 45}) {
            set(options, "offset", number(-1));
            streamCommand("play2", {options->toAtom()});
            ASSERT_NE(stream->state().transitionTarget.load(), -1) << event;
            stream->receiveEvent(event, 1);
            stream->service();
            EXPECT_EQ(stream->state().transitionTarget.load(), -1) << event;
        }
    }
}

// A recorded stream (the server's StreamIsRecorded) pauses into its buffer: "pauseRaw" with the
// time in whole seconds, what the server goes on sending is kept, and at a tick with
// max(2 x buffer time, 60 s), at most the max pause buffer time, buffered the server pauses for
// real from the newest received. The resume plays on from the pause and what the server sends
// again up to the newest received (a server that ignores the position starts again at 0) is not
// taken twice. A live stream drops what comes while paused, as before.
TEST_F(NetStreamCoreTest, ARecordedStreamPausesIntoItsBufferUpToItsBounds)
{
    const auto pausedAt = [&](double bufferSeconds, bool recorded) {
        playing(bufferSeconds);
        if (recorded)
            stream->receiveEvent(4, 1);
        audio(0, 25000);
        stream->service();
        connection->clock += 12700;
        stream->service();
        EXPECT_DOUBLE_EQ(stream->playhead(), 12.7);
        sent();
        streamCommand("pause", {vm::kTrueAtom, number(12700)});
    };
    for (auto [maxPause, bound] : {std::pair {600.0, 60000u}, {30.0, 30000u}}) {
        SCOPED_TRACE(bound);
        pausedAt(20, true);
        call(401, {number(maxPause)});
        EXPECT_EQ(sent(), (std::vector<std::string> {"pauseRaw 0 null true 12000"}));
        audio(25100, 12700 + bound - 100);
        connection->clock += 200;
        stream->service();
        EXPECT_EQ(stream->bufferLength(), bound - 100);
        EXPECT_TRUE(sent().empty());
        audio(12700 + bound, 12700 + bound);
        stream->service();
        EXPECT_EQ(sent(), (std::vector<std::string> {"pause 0 null true " + std::to_string(12700 + bound)}));
        // The server's own notices of both pauses are not told again: the buffer told one.
        serverStatus("NetStream.Pause.Notify");
        serverStatus("NetStream.Pause.Notify");
        connection->clock += 200;
        stream->service();
        EXPECT_EQ(std::count(seenStatuses.begin(), seenStatuses.end(), "NetStream.Pause.Notify status"), 1) << ::testing::PrintToString(seenStatuses);
        EXPECT_EQ(std::count(seenStatuses.begin(), seenStatuses.end(), "NetStream.Pause.Notify"), 0);
        EXPECT_DOUBLE_EQ(stream->playhead(), 12.7);
        seenStatuses.clear();
        streamCommand("pause", {vm::kFalseAtom, number(12700)});
        EXPECT_EQ(sent(), (std::vector<std::string> {"pause 0 null false " + std::to_string(12700 + bound)}));
        audio(0, 12700 + bound);
        EXPECT_EQ(stream->bufferLength(), bound);
        audio(12800 + bound, 12800 + bound);
        EXPECT_EQ(stream->bufferLength(), bound + 100);
        stream->service();
        connection->clock += 1000;
        stream->service();
        EXPECT_NEAR(stream->playhead(), 13.7, 0.11);
        EXPECT_EQ(seenStatuses, (std::vector<std::string> {"NetStream.Unpause.Notify status", "NetStream.Play.Start status"}));
    }
    // Held beyond max(600 s, 2 x buffer time) at the pause: the buffer goes and the server pauses
    // for real; the resume asks it for what comes after the pause, not after the dropped part.
    for (auto [bufferSeconds, last, first] : {std::tuple {10.0, 612700u, "pauseRaw 0 null true 12000"}, {10.0, 612800u, "pause 0 null true 12700"},
                                              {400.0, 812700u, "pauseRaw 0 null true 12000"}, {400.0, 812800u, "pause 0 null true 12700"}}) {
        SCOPED_TRACE(last);
        playing(bufferSeconds);
        stream->receiveEvent(4, 1);
        audio(0, last);
        stream->service();
        connection->clock += 12700;
        stream->service();
        sent();
        streamCommand("pause", {vm::kTrueAtom, number(12700)});
        EXPECT_EQ(sent(), (std::vector<std::string> {first}));
        // togglePause's undefined resumes.
        streamCommand("pause", {vm::kUndefinedAtom, number(12700)});
        EXPECT_EQ(sent().back().substr(0, 11), first[5] == 'R' ? "pauseRaw 0 " : "pause 0 nul");
    }
    pausedAt(20, false);
    EXPECT_EQ(sent(), (std::vector<std::string> {"pause 0 null true 12700"}));
    audio(25100, 30000);
    EXPECT_EQ(stream->bufferLength(), 0u);
}

// A stream whose codec nothing here decodes (AVC without an accelerated video object) fails, at
// level "error", and stops.
// A stream moved to another connection sends there once that server names it; a stream that
// stood paused tells the new server so, unless it was pausing into its buffer (the old server
// went on sending and the client holds the pause).
TEST_F(NetStreamCoreTest, AMovedStreamWaitsForItsNewIdAndTellsTheNewServerItsPause)
{
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "live");
        playing(20);
        if (recorded)
            stream->receiveEvent(4, 1);
        audio(0, 5000);
        stream->service();
        streamCommand("pause", {vm::kTrueAtom, number(0)});
        EXPECT_EQ(sent().size(), 1u);
        TestConnection other(toplevel);
        other.uri = "rtmp://127.0.0.1/other";
        stream->moveTo(other);
        EXPECT_EQ(stream->streamId(), 0u);
        EXPECT_EQ(stream->statistics().uri.value_or(""), "rtmp://127.0.0.1/other");
        call(201, {number(7)});
        std::vector<std::string> lines;
        while (media::StreamMessage* message = other.chunks.takeNextMessage()) {
            // The new server hears the buffer length for the new id first.
            std::string line = message->type == 4 ? "control" : std::to_string(message->streamId) + ":";
            if (message->type == 20) {
                vm::AtomList values(core->collector());
                RtmpCommandCodec::decode(toplevel, message->payload(), size_t(message->payloadSize()), values);
                for (uint32_t i = 0; i < values.length(); ++i)
                    line += " " + textOf(values.get(i));
            }
            lines.push_back(line);
            message->release();
        }
        if (recorded)
            EXPECT_EQ(lines, std::vector<std::string> {"control"});
        else
            EXPECT_EQ(lines, (std::vector<std::string> {"control", "7: pause 0 null true 5000"}));
        // Nothing more goes to the old connection.
        streamCommand("receiveAudio", {vm::kFalseAtom});
        EXPECT_EQ(sent(), std::vector<std::string> {});
        stream.reset();
    }
}

TEST_F(NetStreamCoreTest, AStreamNothingDecodesFailsAsAnError)
{
    connection->decodes = true;
    playing(0.1);
    for (uint32_t t = 0; t <= 300; t += 40) {
        std::vector<uint8_t> picture {uint8_t(t == 0 ? 0x17 : 0x27), uint8_t(t == 0 ? 0 : 1), 0, 0, 0, 1, 2, 3};
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(9, picture.data(), picture.size(), t);
        message->setStreamId(1);
        stream->receive(message);
    }
    for (int32_t frame = 0; frame < 5; ++frame) {
        connection->clock += 100;
        stream->service();
    }
    const auto failed = std::find(seenStatuses.begin(), seenStatuses.end(), "NetStream.Play.Failed error");
    ASSERT_NE(failed, seenStatuses.end()) << ::testing::PrintToString(seenStatuses);
    ASSERT_NE(failed + 1, seenStatuses.end());
    EXPECT_EQ(failed[1], "NetStream.Play.Stop status");
}

TEST_F(NetStreamCoreTest, AServerCallOfAForbiddenNameIsAnsweredAsFailed)
{
    playing(0.1);
    for (const char* name : {"send", "onPeerConnect", "greet"}) {
        std::vector<uint8_t> bytes;
        for (vm::Atom value : {str(name), number(5), vm::kNullObjectAtom, str("x")})
            RtmpCommandCodec::encode(toplevel, 0, value, bytes);
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(20, bytes.data(), bytes.size(), connection->clock);
        message->setStreamId(1);
        stream->receive(message);
    }
    stream->service();
    EXPECT_EQ(calls, (std::vector<std::string> {"greet(1)"}));
    const std::vector<std::string> replies = sent();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].substr(0, 13), "_error 5 null");
    EXPECT_EQ(replies[1].substr(0, 13), "_error 5 null");
    EXPECT_EQ(replies[2], "_result 5 null undefined");
}

// The server's answer to a stream call reaches its responder; an error whose responder has no
// status handler is also the stream's status.
TEST_F(NetStreamCoreTest, AnErrorNoResponderTakesIsTheStreamsStatus)
{
    for (const bool handles : {true, false}) {
        SCOPED_TRACE(handles);
        connection->handlesStatus = handles;
        connection->calls.clear();
        connection->responses.clear();
        playing(0.1);
        vm::VMObject* responder = toplevel->objectClass()->newPlainInstance();
        call(202, {vm::kNullObjectAtom, str("fail"), responder->toAtom()});
        ASSERT_EQ(connection->calls.size(), 1u);
        vm::VMObject* info = toplevel->objectClass()->newPlainInstance();
        set(info, "code", str("Call.Refused"));
        set(info, "level", str("error"));
        std::vector<uint8_t> bytes;
        for (vm::Atom value : {str("_error"), number(2), vm::kNullObjectAtom, info->toAtom()})
            RtmpCommandCodec::encode(toplevel, 0, value, bytes);
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(20, bytes.data(), bytes.size(), connection->clock);
        message->setStreamId(1);
        stream->receive(message);
        stream->service();
        EXPECT_EQ(connection->responses, (std::vector<std::string> {"status"}));
        EXPECT_EQ(std::count(seenStatuses.begin(), seenStatuses.end(), "Call.Refused"), handles ? 0 : 1) << ::testing::PrintToString(seenStatuses);
    }
}

TEST_F(NetStreamCoreTest, AnAggregateMessageGoesOnAsItsTags)
{
    playing(0.1);
    // Two audio tags stamped 1000 and 1040 in an aggregate stamped 500, and a cut third.
    std::vector<uint8_t> bytes;
    for (uint32_t stamp : {1000u, 1040u}) {
        const uint8_t tag[] = {8, 0, 0, 2, uint8_t(stamp >> 16), uint8_t(stamp >> 8), uint8_t(stamp), 0, 0, 0, 1, 0x2f, 7, 0, 0, 0, 13};
        bytes.insert(bytes.end(), std::begin(tag), std::end(tag));
    }
    bytes.insert(bytes.end(), {8, 0, 0, 9, 0, 0, 0, 0});
    media::StreamMessage* aggregate = net::rtmp::StreamMessageQueue::makeMessage(22, bytes.data(), bytes.size(), 500);
    aggregate->setStreamId(1);
    stream->receive(aggregate);
    ASSERT_NE(stream->buffer().peekHead(0), nullptr);
    EXPECT_EQ(stream->buffer().peekHead(0)->timestamp, 500u);
    EXPECT_EQ(stream->buffer().lastTimestamp(), 540u);
    EXPECT_EQ(stream->buffer().kindBytes(0), 4);
}

TEST_F(NetStreamCoreTest, EmptySoundMarkersGoAndABareAvcMessageEndsTheSequence)
{
    playing(1);
    const auto receive = [&](uint8_t type, std::vector<uint8_t> bytes, uint32_t timestamp) {
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(type, bytes.data(), bytes.size(), timestamp);
        message->setStreamId(1);
        stream->receive(message);
    };
    // Sound led by 15 goes when it is 1 to 9 bytes long; 10 bytes and other sound stay.
    receive(8, {15}, 100);
    receive(8, std::vector<uint8_t>(9, 15), 200);
    receive(8, std::vector<uint8_t>(10, 15), 300);
    receive(8, {0x2f, 1}, 400);
    EXPECT_EQ(stream->buffer().kindBytes(0), 12);
    ASSERT_NE(stream->buffer().peekHead(0), nullptr);
    EXPECT_EQ(stream->buffer().peekHead(0)->timestamp, 300u);
    // A 5-byte AVC message is the end of its sequence; other lengths and codecs keep their bytes.
    receive(9, {0x17, 1, 0, 0, 0}, 500);
    ASSERT_NE(stream->buffer().peekHead(1), nullptr);
    EXPECT_EQ(stream->buffer().peekHead(1)->payload()[1], 2);
    receive(9, {0x17, 1, 0, 0, 0, 0}, 540);
    receive(9, {0x12, 1, 0, 0, 0}, 580);
    ASSERT_NE(stream->buffer().peekSecond(1), nullptr);
    EXPECT_EQ(stream->buffer().peekSecond(1)->payload()[1], 1);
    EXPECT_EQ(stream->buffer().lastTimestamp(), 580u);
}

TEST_F(NetStreamCoreTest, ThePipelinePlaysAtTheStreamsVolumeScaledByThePlayersGlobalOne)
{
    connection->decodes = true;
    playing(0.1);
    // 44.1 kHz 16-bit stereo PCM of the constant level 0x1111 = 4369, 100 ms a message.
    for (uint32_t t = 0; t <= 1000; t += 100) {
        std::vector<uint8_t> sound(1 + 4410 * 4, 0x11);
        sound[0] = 0x3f;
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, sound.data(), sound.size(), t);
        message->setStreamId(1);
        stream->receive(message);
    }
    for (int32_t step = 0; step < 50 && !stream->pipeline(); ++step) {
        connection->clock += 20;
        stream->service();
    }
    ASSERT_NE(stream->pipeline(), nullptr) << ::testing::PrintToString(seenStatuses);
    const auto level = [&] {
        for (int32_t tries = 0; tries < 2000; ++tries) {
            uint8_t buffer[64];
            net::stream::PcmRequest request {buffer, sizeof buffer};
            if (stream->pipeline()->readAudio(request) && request.bytes >= 2)
                return int32_t(int16_t(buffer[0] | buffer[1] << 8));
            // The pipeline's threads wait on the test's clock: the sleep moves it.
            platform::host::Clock::current().sleepFor(2'000'000);
        }
        ADD_FAILURE() << "no sound read";
        return -1;
    };
    EXPECT_EQ(level(), 4369);
    // A change of the global volume reaches the playing stream at its next step.
    globalVolume = 50;
    stream->service();
    EXPECT_EQ(level(), 2184);
    media::SoundXform half;
    half.volume = 50;
    stream->setSoundTransform(half);
    EXPECT_EQ(level(), 1092);
}

// The player hears when a stream starts and stops playing actively (a pipeline, not paused), at
// the step after the change and once per change. A stream that goes while playing, by a close, its
// connection's end or its destruction, tells false before any status of it, so the player's count
// does not keep it.
TEST_F(NetStreamCoreTest, ThePlayerHearsOncePerChangeWhetherTheStreamPlays)
{
    connection->decodes = true;
    const auto step = [&](int32_t times) {
        for (int32_t i = 0; i < times; ++i) {
            connection->clock += 20;
            stream->service();
        }
    };
    // A second of 44.1 kHz 16-bit stereo PCM, 100 ms a message.
    const auto sound = [&](uint32_t from) {
        for (uint32_t t = from; t <= from + 1000; t += 100) {
            std::vector<uint8_t> bytes(1 + 4410 * 4, 0x11);
            bytes[0] = 0x3f;
            media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, bytes.data(), bytes.size(), t);
            message->setStreamId(1);
            stream->receive(message);
        }
    };
    // A playing stream, the player told it plays.
    const auto active = [&] {
        playing(0.1);
        playingNotices.clear();
        sound(0);
        for (int32_t i = 0; i < 50 && !stream->pipeline(); ++i)
            step(1);
        ASSERT_NE(stream->pipeline(), nullptr) << ::testing::PrintToString(seenStatuses);
        step(3);
        ASSERT_EQ(playingNotices.size(), 1u);
        EXPECT_TRUE(playingNotices[0].first);
    };
    active();
    streamCommand("pause", {vm::kTrueAtom});
    step(3);
    ASSERT_EQ(playingNotices.size(), 2u) << "paused";
    EXPECT_FALSE(playingNotices[1].first);
    // A live stream's pause let its buffer go: the server sends again from the pause.
    streamCommand("pause", {vm::kFalseAtom});
    sound(1100);
    for (int32_t i = 0; i < 50 && playingNotices.size() < 3; ++i)
        step(1);
    step(3);
    ASSERT_EQ(playingNotices.size(), 3u) << "resumed";
    EXPECT_TRUE(playingNotices[2].first);

    const std::pair<const char*, std::function<void()>> endings[] = {
        {"closed", [&] { call(0); }},
        {"its connection ended", [&] { stream->detach(); }},
        {"destroyed", [&] { stream.reset(); }},
    };
    for (const auto& [ending, end] : endings) {
        SCOPED_TRACE(ending);
        active();
        const size_t heard = seenStatuses.size();
        end();
        ASSERT_EQ(playingNotices.size(), 2u);
        EXPECT_FALSE(playingNotices[1].first);
        EXPECT_EQ(playingNotices[1].second, heard);
        if (stream)
            step(3);
        EXPECT_EQ(playingNotices.size(), 2u);
    }
}

// The playhead runs on the sound the stream's audio channel has sounded, paced by the host's
// output on the test's clock. Sound whose stamps leap ahead at 1,000 ms puts the pipeline that far
// ahead of the count: 50 ms is let be, 51 moves the clock to the pipeline's time. With the video
// log on, a stream that showed no frame writes no quality line when it closes.
TEST_F(NetStreamCoreTest, ThePlayheadFollowsThePipelinesSoundOnceItDriftsMoreThan50Ms)
{
    struct VideoLog : TestFileManager {
        VideoLog() { player::setProcessLog(this, 1u << player::kLogExtVideo); }
        ~VideoLog() override { player::setProcessLog(nullptr, 0); }
    } logs;
    platform::host::AudioEngine engine(nullptr);
    platform::host::AudioEngine::setCurrent(&engine);
    struct StreamGoes {
        std::unique_ptr<NetStreamCore>& stream;
        ~StreamGoes()
        {
            stream.reset();
            platform::host::AudioEngine::setCurrent(nullptr);
        }
    } streamGoes {stream};
    connection->decodes = true;
    for (const int32_t leap : {50, 51}) {
        SCOPED_TRACE(leap);
        playing(0.1);
        // 44.1 kHz 16-bit stereo PCM, 100 ms a message.
        for (uint32_t t = 0; t < 3000; t += 100) {
            std::vector<uint8_t> sound(1 + 4410 * 4, 0x11);
            sound[0] = 0x3f;
            const uint32_t stamp = t < 1000 ? t : t + uint32_t(leap);
            media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, sound.data(), sound.size(), stamp);
            message->setStreamId(1);
            stream->receive(message);
        }
        // The playhead ahead of the player's clock, after the step at `until` ms of playing.
        int32_t played = 0;
        const auto aheadAt = [&](int32_t until) {
            for (; played < until; played += 10) {
                advanceMs(10);
                connection->clock += 10;
                stream->service();
                // The pipeline's threads decode in real time.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return int32_t(std::lround(stream->playhead() * 1000)) - int32_t(connection->clock);
        };
        const int32_t before = aheadAt(600);
        ASSERT_NE(stream->pipeline(), nullptr) << ::testing::PrintToString(seenStatuses);
        EXPECT_EQ(aheadAt(700), before);
        EXPECT_EQ(aheadAt(1800), before + (leap > 50 ? leap : 0)) << ::testing::PrintToString(seenStatuses);
        EXPECT_EQ(aheadAt(2200), before + (leap > 50 ? leap : 0));
        call(0);
        EXPECT_EQ(logs.readLogFile("extvideo.txt"), "");
    }
}

// A stream's sound transform mixes the sides of its stereo sound on the way to the host's output,
// also when set while the sound plays: here all of it goes to the right.
TEST_F(NetStreamCoreTest, TheSoundTransformMixesTheSidesOfAStereoStream)
{
    struct Heard final : platform::host::AudioSink {
        void write(const int16_t* samples, size_t frames) override
        {
            std::lock_guard<std::mutex> hold(lock);
            mix.insert(mix.end(), samples, samples + frames * 2);
        }
        std::mutex lock;
        std::vector<int16_t> mix;
    };
    auto sink = std::make_unique<Heard>();
    Heard& heard = *sink;
    platform::host::AudioEngine engine(std::move(sink));
    platform::host::AudioEngine::setCurrent(&engine);
    struct StreamGoes {
        std::unique_ptr<NetStreamCore>& stream;
        ~StreamGoes()
        {
            stream.reset();
            platform::host::AudioEngine::setCurrent(nullptr);
        }
    } streamGoes {stream};
    connection->decodes = true;
    playing(0.1);
    // 44.1 kHz 16-bit stereo PCM, left 0x1111 = 4369 and right 0x0222 = 546, 100 ms a message.
    for (uint32_t t = 0; t < 2000; t += 100) {
        std::vector<uint8_t> sound(1 + 4410 * 4);
        sound[0] = 0x3f;
        for (size_t frame = 0; frame < 4410; ++frame) {
            sound[1 + frame * 4] = sound[2 + frame * 4] = 0x11;
            sound[3 + frame * 4] = 0x22;
            sound[4 + frame * 4] = 0x02;
        }
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, sound.data(), sound.size(), t);
        message->setStreamId(1);
        stream->receive(message);
    }
    const auto play = [&](int32_t ms) {
        for (int32_t played = 0; played < ms; played += 10) {
            advanceMs(10);
            connection->clock += 10;
            stream->service();
            // The pipeline's threads decode in real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // The frames heard from here on.
    const auto heardNow = [&] {
        std::lock_guard<std::mutex> hold(heard.lock);
        return heard.mix.size();
    };
    play(500);
    ASSERT_NE(stream->pipeline(), nullptr) << ::testing::PrintToString(seenStatuses);
    media::SoundXform right;
    right.leftToLeft = 0;
    right.leftToRight = 100;
    stream->setSoundTransform(right);
    // What was pulled before the change plays out first.
    play(300);
    const size_t from = heardNow();
    play(500);
    std::lock_guard<std::mutex> hold(heard.lock);
    ASSERT_GT(heard.mix.size(), from + 2 * 4410);
    for (size_t at = from; at + 1 < heard.mix.size(); at += 2) {
        if (heard.mix[at] == 0 && heard.mix[at + 1] == 0)
            continue;
        ASSERT_EQ(heard.mix[at], 0) << at;
        ASSERT_EQ(heard.mix[at + 1], 4369 + 546) << at;
    }
}

TEST_F(NetStreamCoreTest, InfoRatesCountWhatArrivedAndLeaveOutTheServersEmptyBuffer)
{
    playing(1);
    const auto figures = [&] { return stream->statistics().figures; };
    const auto sound = [&](uint32_t timestamp) {
        const std::vector<uint8_t> bytes(100, 0x2f);
        media::StreamMessage* message = net::rtmp::StreamMessageQueue::makeMessage(8, bytes.data(), bytes.size(), timestamp);
        message->setStreamId(1);
        stream->receive(message);
    };
    // 100 bytes of sound every 100 ms for a second, and a data message.
    for (uint32_t i = 0; i < 10; ++i) {
        connection->clock += 100;
        sound(i * 100);
    }
    serverData(900, {str("onCuePoint")});
    auto f = figures();
    const double dataBytes = f[8];
    EXPECT_GT(dataBytes, 0);
    EXPECT_DOUBLE_EQ(f[4], 1000);
    EXPECT_DOUBLE_EQ(f[3], 1000);
    EXPECT_DOUBLE_EQ(f[0], 1000 + dataBytes);
    EXPECT_DOUBLE_EQ(f[1], f[4] + f[6] + f[8]);
    EXPECT_DOUBLE_EQ(f[5], 0);
    // Buffered: the sound waits in the stream buffer, 1,000 bytes over 0.9 s.
    EXPECT_DOUBLE_EQ(f[11], 1000);
    EXPECT_NEAR(f[14], 0.9, 0.001);
    // Three seconds between the server's buffer-empty and buffer-ready marks are not in the average.
    stream->receiveEvent(31, 1);
    connection->clock += 3000;
    stream->receiveEvent(32, 1);
    f = figures();
    EXPECT_DOUBLE_EQ(f[0], 0);
    EXPECT_DOUBLE_EQ(f[2], f[1] * 1000 / (5000 - 1100 - 3000));
    connection->clock += 100;
    sound(1000);
    f = figures();
    EXPECT_DOUBLE_EQ(f[2], f[1] * 1000 / (5100 - 1100 - 3000));
}

// A platform player as the engine drives it: each call is a line of the shared log; it tells
// what the test asks through the engine's events, then reads its own state again.
class LoggedPlayback final : public net::NativePlayback {
public:
    LoggedPlayback(std::vector<std::string>& log, net::NativePlaybackEvents& events) : log_(log), events(events) {}
    ~LoggedPlayback() override { log_.push_back("gone"); }
    void play(const std::string& url) override { log_.push_back("play " + url); }
    void stop() override
    {
        log_.push_back("stop");
        tell("NetStream.Play.Stop");
    }
    void pause(bool pause) override { log_.push_back(pause ? "pause" : "resume"); }
    void seek(int32_t milliseconds) override { log_.push_back("seek " + std::to_string(milliseconds)); }
    double playedSeconds() const override { return 1.5; }
    int64_t bytesTotal() const override { return 1234; }
    double duration() const override { return 2; }
    void tell(const char* code)
    {
        events.nativeStatus(code, "status");
        log_.push_back(std::string("told ") + code);
    }

private:
    std::vector<std::string>& log_;

public:
    net::NativePlaybackEvents& events;
};

// Makes the players of a stage video or texture, or none while it offers none.
struct PlaybackMaker {
    std::unique_ptr<net::NativePlayback> make(net::NativePlaybackEvents& events)
    {
        log.push_back("made by " + name);
        if (!offers)
            return nullptr;
        auto playback = std::make_unique<LoggedPlayback>(log, events);
        last = playback.get();
        return playback;
    }
    std::vector<std::string>& log;
    std::string name;
    bool offers = true;
    LoggedPlayback* last = nullptr;
};

class LoggedVideo final : public net::NativePlaybackTarget {
public:
    explicit LoggedVideo(std::vector<std::string>& log) : maker {log, "video"} {}
    std::unique_ptr<net::NativePlayback> createNativePlayback(net::NativePlaybackEvents& events) override { return maker.make(events); }
    PlaybackMaker maker;
};

class LoggedTexture final : public net::StreamTextureConsumer {
public:
    explicit LoggedTexture(std::vector<std::string>& log) : maker {log, "texture"} {}
    std::unique_ptr<net::NativePlayback> createNativePlayback(net::NativePlaybackEvents& events) override { return maker.make(events); }
    void streamFrame(const uint8_t*, int32_t, int32_t, ptrdiff_t) override {}
    void streamFrameReady() override {}
    void streamRenderState(int32_t, int32_t) override {}
    PlaybackMaker maker;
};

TEST_F(NetStreamCoreTest, MpegFourFilesAndPlaylistsAreTheNativePlayersURLs)
{
    const struct {
        const char* url;
        bool native;
    } cases[] = {
        {"http://h/v.MP4?after=.flv", true}, {"x.m3u8", true},  {".m3u8", false},      {"a.3g2", true},
        {"a.M4A", true},                      {".mp4", false},   {"http://h/v.mp4/x", false}, {"v.flv?x.mp4", false},
        {"a.mov", true},                      {"a.f4v", true},   {"v.m4v?", true},     {"a.mp3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetStreamCore::playsNatively(c.url), c.native) << c.url;
}

// Without a server, a stream shown on a stage video or a video texture has the platform's player
// play an MPEG-4 file or a playlist: the texture's player before the stage video's, the engine's
// own download for anything else or where the platform has no player. Time, bytes, seek and
// pause go to the player; its size is the stream's metadata; its statuses are the stream's. A
// player whose target lets go is not stopped; a status handler that plays again leaves the old
// player alive until its report returns.
TEST_F(NetStreamCoreTest, AStageVideoOrTexturePlaysItsStreamsMpegFilesOnThePlatformPlayer)
{
    connection->withoutServer = true;
    made();
    std::vector<std::string> log;
    LoggedVideo video(log);
    LoggedTexture texture(log);
    // Without a stage video or texture the engine downloads even an MPEG-4 file itself.
    streamCommand("play", {str("http://h/v.MP4?a=1")});
    EXPECT_FALSE(stream->playingNatively());
    net::NativePlaybackTarget* videoLink = nullptr;
    stream->attachStageVideo(&video, &videoLink);
    EXPECT_EQ(videoLink, &video);

    streamCommand("play", {str("v.flv")});
    EXPECT_EQ(downloads, (std::vector<std::string> {"http://h/v.MP4?a=1", "v.flv"}));
    EXPECT_TRUE(log.empty());
    streamCommand("play", {str("http://h/v.MP4?a=1")});
    EXPECT_EQ(log, (std::vector<std::string> {"made by video", "play http://h/v.MP4?a=1"}));
    EXPECT_EQ(downloads.size(), 2u) << "the native player loads the file itself";
    ASSERT_TRUE(stream->playingNatively());
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(300)), 1.5);
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(306)), 1234);

    log.clear();
    streamCommand("seek", {number(-1)});
    streamCommand("seek", {number(2500)});
    streamCommand("pause", {});
    streamCommand("pause", {vm::kTrueAtom});
    streamCommand("pause", {vm::kFalseAtom});
    EXPECT_EQ(log, (std::vector<std::string> {"seek 2500", "pause", "pause", "resume"}));

    calls.clear();
    LoggedPlayback& first = *video.maker.last;
    first.events.nativeVideoSize(64, 48);
    EXPECT_EQ(calls, (std::vector<std::string> {"onMetaData(1) 2 64x48"})) << "the player's duration and size";
    EXPECT_EQ(stream->videoWidth(), 64);
    int32_t width = 0, height = 0;
    stream->decodedVideoSize(width, height);
    EXPECT_EQ(width * 1000 + height, 64048);
    first.events.nativePlayStatus();
    EXPECT_EQ(calls.back(), "onPlayStatus(1)");
    EXPECT_EQ(events.back(), "onPlayStatus@1500");

    // The handler plays another file while the first player reports.
    log.clear();
    seenStatuses.clear();
    onStatus = [&] {
        onStatus = nullptr;
        streamCommand("play", {str("b.m3u8")});
    };
    first.tell("NetStream.Buffer.Full");
    EXPECT_EQ(log, (std::vector<std::string> {"stop", "told NetStream.Play.Stop", "made by video", "play b.m3u8",
                                              "told NetStream.Buffer.Full"}));
    EXPECT_EQ(seenStatuses, (std::vector<std::string> {"NetStream.Buffer.Full status", "NetStream.Play.Stop status"}));
    stream->service();
    EXPECT_EQ(log.back(), "gone") << "the retired player goes at the next service";

    // The video lets go: its player goes without being stopped, so without a word.
    log.clear();
    seenStatuses.clear();
    stream->attachStageVideo(nullptr, nullptr);
    EXPECT_EQ(videoLink, nullptr);
    EXPECT_EQ(log, (std::vector<std::string> {"gone"}));
    EXPECT_TRUE(seenStatuses.empty());
    EXPECT_FALSE(stream->playingNatively());

    // A texture comes before a stage video; one without a player leaves the URL to the engine.
    net::NativePlaybackTarget* again = nullptr;
    stream->attachStageVideo(&video, &again);
    net::StreamTextureConsumer* textureLink = nullptr;
    stream->attachTexture(&texture, &textureLink);
    log.clear();
    texture.maker.offers = false;
    streamCommand("play", {str("c.mp4")});
    EXPECT_EQ(log, (std::vector<std::string> {"made by texture"}));
    EXPECT_EQ(downloads.back(), "c.mp4");
    texture.maker.offers = true;
    streamCommand("play", {str("d.mp4")});
    EXPECT_EQ(log.back(), "play d.mp4");
    EXPECT_EQ(log[log.size() - 2], "made by texture");

    // Closing the stream stops the player, which is heard.
    log.clear();
    seenStatuses.clear();
    call(0);
    EXPECT_EQ(log, (std::vector<std::string> {"stop", "told NetStream.Play.Stop", "gone"}));
    EXPECT_EQ(seenStatuses, (std::vector<std::string> {"NetStream.Play.Stop status"}));
    EXPECT_DOUBLE_EQ(core->atomToNumber(call(300)), 0);
    stream->attachTexture(nullptr, nullptr);
}

} // namespace
} // namespace api::testing
