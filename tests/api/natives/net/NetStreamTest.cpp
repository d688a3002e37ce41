#include "tests/api/natives/net/NetClassesFixture.h"
#include "tests/api/natives/net/RtmpCommandPeer.h"
#include "tests/api/natives/net/ScriptedTransport.h"

#include "PlayerApiFixtureBlock.h"

#include "diagnostics/telemetry/Telemetry.h"
#include "net/rtmp/RtmpCommandCodec.h"
#include "gc/HeldObject.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
// The stream classes on the real connection cores.
class NetStreamTest : public NetClassesTest {
protected:
    // A connection made without a server.
    vm::VMObject* serverlessConnection()
    {
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        invoke(connection, "connect", {vm::kNullStringAtom});
        return connection;
    }
    vm::VMObject* stream(vm::VMObject* connection, const char* peerID = "connectToWQJ")
    {
        return make(Block::ClassId::NetStream, {connection->toAtom(), str(peerID)});
    }
    static vm::VMObject* object(vm::Atom value) { return static_cast<vm::VMObject*>(vm::atomPointer(value)); }
    std::string errorId(const std::function<void()>& work)
    {
        const std::string error = errorOf(work);
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    }
};

// Streams of a server connection, against the python3 RTMP peer.
class NetStreamServerTest : public NetStreamTest {
protected:
    // A connection to the peer (in AMF0 unless asked), frames serviced until it is connected.
    // A connection to the peer, connected; null (the failure said) when the peer did not start
    // or the connection did not connect.
    vm::VMObject* serverConnection(const CommandPeer& peer, int32_t objectEncoding = 0)
    {
        EXPECT_GT(peer.port, 0);
        if (peer.port <= 0)
            return nullptr;
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        set(connection, "objectEncoding", integer(objectEncoding));
        invoke(connection, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
        serviceUntil([&] { return getText(connection, "connected") == "true"; });
        EXPECT_EQ(getText(connection, "connected"), "true");
        return getText(connection, "connected") == "true" ? connection : nullptr;
    }
    // Frames until done holds; the peer answers in real time.
    bool serviceUntil(const std::function<bool()>& done)
    {
        return pollUntil([&] { net.rtmp.service(); }, done);
    }
    void serviceFrames(int count)
    {
        serviceUntil([&] { return --count <= 0; });
    }
    // A member of the stream's metadata as the info object reads it, "null" without metadata and
    // the value itself when it is no object.
    std::string metaData(vm::VMObject* target, const char* member)
    {
        const vm::Atom value = get(object(get(target, "info")), "metaData");
        return !net::rtmp::isObject(value) ? textOf(value) : getText(object(value), member);
    }
};

TEST_F(NetStreamServerTest, AServerStreamAsksForItsStreamAndItsCommandsGoOnIt)
{
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    invoke(target, "play", {str("x"), integer(5), integer(2), str("reset"), str("dropped")});
    invoke(target, "seek", {core->doubleToAtom(1.5)});
    invoke(target, "publish", {str("live"), str("")});
    invoke(target, "publish", {str("live"), str("record")});
    invoke(target, "receiveVideoFPS", {integer(12)});
    invoke(target, "send", {str("onCue"), integer(1)});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("event": "data")"); })) << peer.log();
    // A publish closes the play before it; the script's close closes the publish.
    invoke(target, "close");
    const auto closes = [&] {
        const std::string log = peer.log();
        size_t count = 0;
        for (size_t at = log.find(R"("name": "closeStream", "transaction": 0.0, "values": [null], "afterReply": true, "stream": 1)"); at != std::string::npos;
             at = log.find("closeStream", at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE(serviceUntil([&] { return closes() == 2; })) << peer.log();
    EXPECT_EQ(errorId([&] { invoke(target, "play"); }), "2001");
    invoke(connection, "close");
    const std::string log = peer.finish();
    EXPECT_TRUE(holds(log, R"("name": "createStream", "transaction": 2.0, "values": [null], "afterReply": true, "stream": 0)")) << log;
    // The transport's calls carry milliseconds.
    for (const char* command : {R"("name": "play", "transaction": 0.0, "values": [null, "x", 5000.0, 2000.0, "reset"])",
                                R"("name": "seek", "transaction": 0.0, "values": [null, 1500.0])",
                                R"("name": "publish", "transaction": 0.0, "values": [null, "live"])",
                                R"("name": "publish", "transaction": 0.0, "values": [null, "live", "record"])",
                                R"("name": "receiveVideo", "transaction": 0.0, "values": [null, 12.0])"})
        EXPECT_TRUE(holds(log, std::string(command) + R"(, "afterReply": true, "stream": 1)")) << command << "\n" << log;
    EXPECT_TRUE(holds(log, R"("event": "data", "stream": 1, "values": ["onCue", 1.0])")) << log;
}

TEST_F(NetStreamServerTest, AServerlessStreamPlaysAndADroppedOneIsMissing)
{
    // Without a server the core makes a stream that plays what it is given itself.
    vm::VMObject* serverless = make(Block::ClassId::NetConnection);
    invoke(serverless, "connect", {vm::kNullStringAtom});
    vm::VMObject* target = stream(serverless, "connectToWQJ");
    EXPECT_EQ(errorId([&] { invoke(target, "play", {str("x")}); }), "");
    EXPECT_EQ(errorOf([&] { invoke(target, "close"); }), "");

    // A stream its engine dropped with the connection is missing from then on.
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* dropped = stream(connection);
    EXPECT_EQ(errorId([&] { get(dropped, "info"); }), "");
    invoke(connection, "close");
    net.rtmp.service();
    for (const char* name : {"info", "checkPolicyFile", "useHardwareDecoder"})
        EXPECT_EQ(errorId([&] { get(dropped, name); }), "2154") << name;
    EXPECT_EQ(errorId([&] { invoke(dropped, "dispose"); }), "2154");
    EXPECT_EQ(errorOf([&] { invoke(dropped, "close"); }), "");
}

TEST_F(NetStreamServerTest, AServerThatKeepsStreamsKeepsThemPastTheConnectionsEnd)
{
    // Only the server's capability 0x20 keeps a stream once its transport has ended; then the
    // script's close of the connection takes it.
    for (const char* mode : {"commands", "keepstreams"}) {
        const bool keeps = std::string(mode) == "keepstreams";
        CommandPeer peer(mode);
        vm::VMObject* connection = serverConnection(peer);
        ASSERT_TRUE(connection) << mode;
        vm::VMObject* target = stream(connection);
        seen.clear();
        listen(connection, {"netStatus"}, [&](vm::VMObject* event) { return getText(object(get(event, "info")), "code"); });
        invoke(connection, "call", {str("drop"), vm::kNullObjectAtom});
        ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); })) << mode;
        serviceFrames(5);
        EXPECT_EQ(seen, (std::vector<std::string> {"netStatus:NetConnection.Connect.Closed"})) << mode;
        EXPECT_EQ(getText(connection, "connected"), "false") << mode;
        EXPECT_EQ(errorId([&] { get(target, "info"); }), keeps ? "" : "2154") << mode;
        invoke(connection, "close");
        net.rtmp.service();
        EXPECT_EQ(errorId([&] { get(target, "info"); }), "2154") << mode;
        EXPECT_EQ(seen.size(), 1u) << mode;
    }
}

TEST_F(NetStreamServerTest, MediaSentBeforeTheStreamsIdWaitsForTheStreamButItsSoundIsDropped)
{
    // 100 bytes of video and 50 of sound on stream 1 before the createStream answer names it,
    // 100 of video for a stream 7 that never comes, then 30 more of video on stream 1.
    CommandPeer peer("orphans");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    ASSERT_TRUE(serviceUntil([&] { return getText(object(get(target, "info")), "videoByteCount") == "130"; }))
        << getText(object(get(target, "info")), "videoByteCount");
    serviceFrames(5);
    vm::VMObject* info = object(get(target, "info"));
    EXPECT_EQ(getText(info, "videoByteCount"), "130");
    EXPECT_EQ(getText(info, "audioByteCount"), "0");
    invoke(connection, "close");
    net.rtmp.service();
}

TEST_F(NetStreamServerTest, InfoReportsTheStreamsFiguresAndAFailedPlayForgetsTheResource)
{
    CommandPeer peer("info");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    invoke(target, "play", {str("clip")});
    ASSERT_TRUE(serviceUntil([&] { return metaData(target, "name") == "clip"; })) << peer.log();
    vm::VMObject* info = object(get(target, "info"));
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app";
    EXPECT_EQ(getText(info, "resourceName"), "clip");
    EXPECT_EQ(getText(info, "uri"), uri);
    EXPECT_EQ(getText(object(get(info, "metaData")), "duration"), "12");
    EXPECT_EQ(get(info, "xmpData"), vm::kNullObjectAtom);
    // One 49-byte data message came, and no media.
    EXPECT_EQ(getText(info, "byteCount"), "49");
    EXPECT_EQ(getText(info, "dataByteCount"), "49");
    EXPECT_EQ(getText(info, "videoByteCount"), "0");
    // The decoded metadata is kept until it goes stale.
    EXPECT_EQ(get(object(get(target, "info")), "metaData"), get(info, "metaData"));

    // A failed play forgets the resource name and the metadata; the connection's URI stays.
    invoke(target, "play", {str("missing")});
    ASSERT_TRUE(serviceUntil([&] { return metaData(target, "name") == "null"; })) << peer.log();
    info = object(get(target, "info"));
    EXPECT_EQ(get(info, "resourceName"), vm::kNullStringAtom);
    EXPECT_EQ(getText(info, "uri"), uri);
    // The metadata of each clip played next is read anew.
    for (const char* clip : {"next", "last"}) {
        invoke(target, "play", {str(clip)});
        EXPECT_TRUE(serviceUntil([&] { return metaData(target, "name") == clip; })) << clip;
    }
    invoke(connection, "close");
    net.rtmp.service();
}

// A paused player (the application in the background) asks the server to stop sending each
// stream, once, and reads nothing more until it resumes and asks it to send again: what the server
// sent meanwhile arrives only then.
TEST_F(NetStreamServerTest, APausedPlayerStopsItsStreamsAndReadsNothingUntilItResumes)
{
    CommandPeer peer("info");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    invoke(target, "play", {str("clip")});
    ASSERT_TRUE(serviceUntil([&] { return metaData(target, "name") == "clip"; })) << peer.log();
    scriptApi->playerPaused(true);
    scriptApi->playerPaused(true);
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), "stopTransmit"); })) << peer.log();
    serviceFrames(30);
    EXPECT_EQ(metaData(target, "name"), "clip");
    scriptApi->playerPaused(false);
    EXPECT_TRUE(serviceUntil([&] { return metaData(target, "name") == "unread"; })) << peer.log();
    EXPECT_TRUE(serviceUntil([&] { return holds(peer.log(), "startTransmit"); })) << peer.log();
    invoke(connection, "close");
    net.rtmp.service();
    const std::string log = peer.finish();
    const auto count = [&](const std::string& part) {
        size_t found = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
            ++found;
        return found;
    };
    // Not paused by script; the last message the stream received was stamped 0.
    for (const char* command : {"stopTransmit", "startTransmit"})
        EXPECT_EQ(count(std::string(R"("name": ")") + command + R"(", "transaction": 0.0, "values": [null, false, 0.0], "afterReply": true, "stream": 1)"), 1u)
            << command << "\n" << log;
    EXPECT_LT(log.find("stopTransmit"), log.find("startTransmit"));
}

TEST_F(NetStreamServerTest, MetadataBehindTheSwitchMarkerIsReadInTheConnectionsEncoding)
{
    CommandPeer amf3Peer("info");
    vm::VMObject* amf3 = serverConnection(amf3Peer, 3);
    ASSERT_TRUE(amf3);
    vm::VMObject* target = stream(amf3);
    invoke(target, "play", {str("clip")});
    ASSERT_TRUE(serviceUntil([&] { return metaData(target, "name") == "clip"; })) << amf3Peer.log();
    EXPECT_EQ(metaData(target, "duration"), "12");
    // A cut AMF3 value reads null rather than throwing out of the getter.
    invoke(target, "play", {str("cut")});
    EXPECT_TRUE(serviceUntil([&] { return metaData(target, "name") == "null"; }));
    invoke(amf3, "close");

    // On a connection speaking AMF0 the value after the marker is AMF0.
    CommandPeer amf0Peer("info");
    vm::VMObject* amf0 = serverConnection(amf0Peer);
    ASSERT_TRUE(amf0);
    target = stream(amf0);
    invoke(target, "play", {str("marker")});
    EXPECT_TRUE(serviceUntil([&] { return metaData(target, "width") == "320"; })) << amf0Peer.log();
    invoke(amf0, "close");
    net.rtmp.service();
}

TEST_F(NetStreamServerTest, SwitchesAndSettingsOfAServerStream)
{
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    for (const char* name : {"checkPolicyFile", "audioReliable", "videoReliable", "dataReliable", "useHardwareDecoder"}) {
        for (vm::Atom value : {vm::kFalseAtom, vm::kTrueAtom}) {
            set(target, name, value);
            EXPECT_EQ(get(target, name), value) << name;
        }
    }
    // No jitter buffer on a server stream: the switch stays off.
    set(target, "useJitterBuffer", vm::kTrueAtom);
    EXPECT_EQ(get(target, "useJitterBuffer"), vm::kFalseAtom);
    // Once the stream plays, its decoder is chosen.
    invoke(target, "play", {str("x")});
    EXPECT_EQ(errorId([&] { set(target, "useHardwareDecoder", vm::kFalseAtom); }), "2037");
    // Multicast settings live in a group's stream: a server stream keeps none.
    set(target, "multicastWindowDuration", integer(8));
    EXPECT_EQ(getText(target, "multicastWindowDuration"), "0");
    // Sample access needs a stream that publishes on the peer-to-peer path.
    EXPECT_EQ(errorId([&] { get(target, "audioSampleAccess"); }), "2154");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(getText(target, "farNonce"), "");
    invoke(connection, "close");
    net.rtmp.service();
    for (const char* name : {"farID", "nearNonce", "multicastFetchPeriod", "videoSampleAccess"})
        EXPECT_EQ(errorId([&] { get(target, name); }), "2126") << name;
}

TEST_F(NetStreamServerTest, Play2PreloadTransformAndTheSmallerMembers)
{
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* target = stream(connection);
    EXPECT_EQ(errorId([&] { invoke(target, "play2", {vm::kNullObjectAtom}); }), "2001");
    // Only options that name a stream reach the engine, which sends a stop as a play of false.
    vm::VMObject* options = make(Block::ClassId::NetStreamPlayOptions);
    invoke(target, "play2", {options->toAtom()});
    set(options, "transition", str("STOP"));
    invoke(target, "play2", {options->toAtom()});
    set(options, "streamName", str("clip"));
    invoke(target, "play2", {options->toAtom()});
    const char* const stop = R"("name": "play", "transaction": 0.0, "values": [null, false])";
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), stop); })) << peer.log();
    const std::string log = peer.log();
    EXPECT_EQ(log.find(R"("name": "play)"), log.find(stop)) << log;
    EXPECT_EQ(log.find(R"("name": "play)"), log.rfind(R"("name": "play)")) << log;
    // Preloading is for streams without a server.
    EXPECT_EQ(errorId([&] { invoke(target, "preloadEmbeddedData", {options->toAtom()}); }), "2037");
    EXPECT_EQ(errorId([&] { invoke(stream(serverlessConnection()), "preloadEmbeddedData", {options->toAtom()}); }), "");

    vm::VMObject* transform = object(get(target, "soundTransform"));
    EXPECT_EQ(getText(transform, "volume"), "1");
    set(transform, "volume", core->doubleToAtom(0.505));
    set(target, "soundTransform", transform->toAtom());
    set(target, "soundTransform", vm::kNullObjectAtom);
    // The engine keeps whole percents.
    EXPECT_EQ(getText(object(get(target, "soundTransform")), "volume"), "0.5");
    EXPECT_EQ(get(target, "multicastInfo"), vm::kNullObjectAtom);
    set(target, "videoStreamSettings", make(Block::ClassId::VideoStreamSettings)->toAtom());
    EXPECT_EQ(get(target, "videoStreamSettings"), vm::kNullObjectAtom);
    invoke(connection, "close");
    net.rtmp.service();
}

// A profiling session that keeps the names of the spans it is sent.
class SpanNames final : public diag::Telemetry {
public:
    SpanNames() : diag::Telemetry(nullptr) { connect(true); }
    void sendSpan(const char* name, uint64_t, bool, bool) override { names.insert(name); }
    std::set<std::string> names;
};

TEST_F(NetStreamServerTest, ReceivingIsTimedInTheProfilersSpans)
{
    SpanNames telemetry;
    net.rtmp.setTelemetry([&telemetry] { return &telemetry; });
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    stream(connection);
    serviceFrames(3);
    EXPECT_EQ(telemetry.names, (std::set<std::string> {".network.receive.command", ".network.recieve.container", ".network.receive.media"}));
    invoke(connection, "close");
    net.rtmp.service();

    telemetry.names.clear();
    vm::VMObject* local = make(Block::ClassId::NetConnection);
    invoke(local, "connect", {vm::kNullStringAtom});
    net.rtmp.service();
    EXPECT_EQ(telemetry.names.count(".network.local"), 1u);
    // A session that is not connected is sent nothing.
    telemetry.connect(false);
    telemetry.names.clear();
    serviceFrames(2);
    EXPECT_TRUE(telemetry.names.empty());
    net.rtmp.setTelemetry(nullptr);
}

TEST_F(NetStreamServerTest, StatusesAndStreamMessages)
{
    // The peer refuses the first createStream and gives the second stream 1.
    CommandPeer peer("streams");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* refused = stream(connection);
    listen(refused, {"netStatus", "status"});
    // A failed "createStream" comes back through the responder's status function.
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"status"}));
    seen.clear();

    vm::VMObject* target = stream(connection);
    listen(target, {"netStatus", "status"});
    invoke(target, "play", {str("x")});
    ASSERT_TRUE(serviceUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"netStatus"}));
    // Without a client the stream's own methods are out of the peer's reach: its "close" closes nothing.
    std::vector<std::string> calls;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onMetaData", scriptFunction([&](int32_t, vm::Atom* argv) { calls.push_back(textOf(argv[1])); })->toAtom());
    serviceFrames(20);
    set(target, "client", client->toAtom());
    invoke(connection, "call", {str("again"), vm::kNullObjectAtom});
    ASSERT_TRUE(serviceUntil([&] { return !calls.empty(); })) << peer.log();
    EXPECT_EQ(calls, (std::vector<std::string> {"1"}));
    invoke(connection, "close");
    EXPECT_FALSE(holds(peer.finish(), "closeStream"));
}

TEST_F(NetStreamServerTest, ConstructionChecksTheConnectionAndThePeerID)
{
    EXPECT_EQ(errorId([&] { make(Block::ClassId::NetStream, {vm::kNullObjectAtom}); }), "2007");
    EXPECT_EQ(errorId([&] { stream(make(Block::ClassId::NetConnection), "connectToWQJ"); }), "2126");
    CommandPeer peer("commands");
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    // On a server connection only the server's own streams are allowed.
    EXPECT_EQ(errorId([&] { stream(connection, "G:027f02020e61000417616263"); }), "2129");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    // The message names the specifier without its clear-text posting password ("abc").
    EXPECT_EQ(messageOf([&] { stream(connection, "G:027f02020e61000417616263"); }), "Error #2129: Connection to G:027f02020e6100 failed.");
    EXPECT_EQ(errorId([&] { stream(connection, "directConnections"); }), "2129");
    invoke(connection, "close");
}

TEST_F(NetStreamServerTest, MonitorsListAndHearOfTheStreamsTheirContentMayReach)
{
    CommandPeer peer("commands");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* monitor = make(Block::ClassId::NetMonitor);
    auto listed = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(invoke(monitor, "listStreams"))); };
    EXPECT_EQ(getText(listed(), "length"), "0");

    // What a listener hears is kept in a script array, which the collector sees.
    vm::VMObject* heard = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
        invoke(heard, "push", {get(event, "netStream"), str(invokeText(event, "toString").c_str())});
    });
    invoke(monitor, "addEventListener", {str("netStreamCreate"), listener->toAtom()});
    vm::VMObject* connection = serverConnection(peer);
    ASSERT_TRUE(connection);
    vm::VMObject* first = stream(connection);
    vm::VMObject* second = stream(connection);
    ASSERT_EQ(getText(heard, "length"), "4");
    EXPECT_EQ(heard->getUintProperty(0), first->toAtom());
    EXPECT_EQ(textOf(heard->getUintProperty(1)),
              "[NetMonitorEvent type=\"netStreamCreate\" bubbles=false cancelable=false eventPhase=2 netStream=[object NetStream]]");
    EXPECT_EQ(heard->getUintProperty(2), second->toAtom());
    vm::VMObject* streams = listed();
    ASSERT_EQ(getText(streams, "length"), "2");
    EXPECT_EQ(streams->getUintProperty(0), first->toAtom());
    EXPECT_EQ(streams->getUintProperty(1), second->toAtom());

    // Content the monitor's may not access: its streams are neither announced nor listed.
    net.refusedAccess.emplace_back(nullptr, nullptr);
    stream(connection);
    EXPECT_EQ(getText(heard, "length"), "4");
    EXPECT_EQ(getText(listed(), "length"), "0");
    invoke(connection, "close");
}

TEST_F(NetStreamTest, WithoutAServerOnlyAStringNamesAFileUnlessTheContentIsOlderThanVersion10)
{
    vm::VMObject* target = stream(serverlessConnection());
    net.schemeCode = 3;
    EXPECT_EQ(errorId([&] { invoke(target, "play", {str("clip.flv")}); }), "2122");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(errorId([&] { invoke(target, "play", {str("AsFunction:x")}); }), "2157");
    EXPECT_EQ(errorId([&] { invoke(target, "play", {integer(5)}); }), "");
    // Stopping needs no right to the stream named.
    vm::VMObject* options = make(Block::ClassId::NetStreamPlayOptions);
    set(options, "streamName", str("clip.flv"));
    EXPECT_EQ(errorId([&] { invoke(target, "play2", {options->toAtom()}); }), "2122");
    set(options, "transition", str("STOP"));
    EXPECT_EQ(errorId([&] { invoke(target, "play2", {options->toAtom()}); }), "");

    // The movie's header: signature, version 9, a declared length.
    const uint8_t header[] = {'F', 'W', 'S', 9, 100, 0, 0, 0};
    movie.parseData(header, int32_t(sizeof header), nullptr, false);
    ASSERT_EQ(movie.swfVersion(), 9);
    EXPECT_EQ(errorId([&] { invoke(target, "play", {integer(5)}); }), "2122");
    invoke(target, "close");
}

// A local play reads nothing above its root, however its URL spells its way out.
TEST_F(NetStreamTest, ALocalPlayThatClimbsAboveItsRootIsRefused)
{
    ScriptedTransport transport;
    net.transport = &transport;
    vm::VMObject* target = stream(serverlessConnection());
    const auto requested = [&](const char* url) {
        transport.requests.clear();
        invoke(target, "play", {str(url)});
        return !transport.requests.empty();
    };
    for (const char* refused : {"app:/../../x", "app:/a/%2e%2e/%2e%2e/x", "app-storage:/../x", "file:///home/../../x"})
        EXPECT_FALSE(requested(refused)) << refused;
    for (const char* allowed : {"app:/clip.flv", "app:/a/.../clip.flv"})
        EXPECT_TRUE(requested(allowed)) << allowed;
    invoke(target, "close");
    net.transport = nullptr;
}

TEST_F(NetStreamTest, AppendedBytesNeedAPlayWithoutAName)
{
    vm::VMObject* target = stream(serverlessConnection());
    auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray));
    vm::ByteArrayObject* bytes = arrays->newByteArray();
    invoke(bytes, "writeUTFBytes", {str("FLV")});
    EXPECT_EQ(errorId([&] { invoke(target, "appendBytes", {bytes->toAtom()}); }), "2004");
    invoke(target, "play", {vm::kNullStringAtom});
    EXPECT_EQ(errorId([&] { invoke(target, "appendBytes", {bytes->toAtom()}); }), "");
    EXPECT_EQ(errorId([&] { invoke(target, "appendBytesAction", {str("endSequence")}); }), "");
    EXPECT_EQ(errorId([&] { invoke(target, "appendBytesAction", {str("ResetBegin")}); }), "2004");
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
    invoke(target, "close");
}

TEST_F(NetStreamTest, WithoutAConnectionTheEncodingIsTheConnectionsDefault)
{
    // A subclass that catches its own failed constructor leaves the stream without a connection.
    vm::ClassClosure* type = toplevel->playerClass(int32_t(Block::ClassId::NetStream));
    vm::VMObject* unbound = type->savedCreateInstance()(type);
    set(classObject(Block::ClassId::NetConnection), "defaultObjectEncoding", integer(0));
    EXPECT_EQ(getText(unbound, "objectEncoding"), "0");
    set(classObject(Block::ClassId::NetConnection), "defaultObjectEncoding", integer(3));
    EXPECT_EQ(getText(unbound, "objectEncoding"), "3");
}

TEST_F(NetStreamTest, AStreamWhoseConstructorNeverRanIsMissingItsPeerAndListsNoPeerStreams)
{
    vm::ClassClosure* type = toplevel->playerClass(int32_t(Block::ClassId::NetStream));
    vm::VMObject* unbound = type->savedCreateInstance()(type);
    auto* peers = static_cast<vm::ArrayObject*>(object(get(unbound, "peerStreams")));
    EXPECT_EQ(peers->getLength(), 0u);
    EXPECT_EQ(get(unbound, "client"), unbound->toAtom());
    // Members that need the connection connected ask for it first (2126), the others for the peer (2154).
    const struct {
        const char* member;
        std::function<void()> use;
        const char* error;
    } uses[] = {
        {"play", [&] { invoke(unbound, "play", {str("x")}); }, "2154"},
        {"dispose", [&] { invoke(unbound, "dispose"); }, "2154"},
        {"info", [&] { get(unbound, "info"); }, "2154"},
        {"audioReliable", [&] { get(unbound, "audioReliable"); }, "2154"},
        {"appendBytesAction", [&] { invoke(unbound, "appendBytesAction", {str("resetBegin")}); }, "2154"},
        {"multicastFetchPeriod", [&] { set(unbound, "multicastFetchPeriod", integer(1)); }, "2126"},
        {"farID", [&] { get(unbound, "farID"); }, "2126"},
    };
    for (const auto& use : uses)
        EXPECT_EQ(errorId(use.use), use.error) << use.member;
}

TEST_F(NetStreamTest, PlayOptionsStartFromTheBeginningOfTheWholeStream)
{
    vm::VMObject* options = make(Block::ClassId::NetStreamPlayOptions);
    EXPECT_EQ(getText(options, "start"), "-2");
    EXPECT_EQ(getText(options, "len"), "-1");
    EXPECT_EQ(getText(options, "offset"), "-1");
    for (const char* name : {"streamName", "oldStreamName", "transition"})
        EXPECT_EQ(get(options, name), vm::kNullStringAtom) << name;
}

TEST_F(NetStreamTest, InfoRecordPrintsItsFigures)
{
    std::vector<vm::Atom> figures;
    for (int i = 0; i < 20; ++i)
        figures.push_back(integer(i));
    vm::ClassClosure* type = toplevel->playerClass(Block::ClassId::NetStreamInfo);
    figures.insert(figures.begin(), type->toAtom());
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(type->construct(20, figures.data())));
    EXPECT_EQ(get(info, "metaData"), vm::kNullObjectAtom);
    EXPECT_EQ(get(info, "uri"), vm::kNullStringAtom);
    EXPECT_EQ(get(info, "isLive"), vm::kTrueAtom);
    EXPECT_EQ(getText(info, "SRTT"), "17");
    EXPECT_EQ(invokeText(info, "toString"),
              "currentBytesPerSecond=0 byteCount=1 maxBytesPerSecond=2 audioBytesPerSecond=3 audioByteCount=4 "
              "videoBytesPerSecond=5 videoByteCount=6 dataBytesPerSecond=7 dataByteCount=8 playbackBytesPerSecond=9 "
              "droppedFrames=10 audioBufferLength=14 videoBufferLength=15 dataBufferLength=16 audioBufferByteLength=11 "
              "videoBufferByteLength=12 dataBufferByteLength=13 srtt=17 audioLossRate=18 videoLossRate=19 metaData=null "
              "xmpData=null uri=null resourceName=null isLive=true");
}

} // namespace
} // namespace api::testing
