#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetrySpan.h"
#include "diagnostics/telemetry/TelemetryValue.h"
#include "diagnostics/telemetry/ValueTelemetrySpan.h"
#include "player/core/ASyncManager.h"
#include "tests/diagnostics/telemetry/TelemetryCodecFixtures.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"
#include "tests/platform/HeapHostTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace diag {
namespace {

using testing::jsonField;

std::string hexOf(const std::string& text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

class TelemetryConnectionTest : public platform::host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        listener = std::make_unique<testing::TelemetryListener>();
        ASSERT_NE(listener->port(), 0);
        manager = std::make_unique<player::ASyncManager>();
        transport = std::make_unique<SocketTransport>(*manager, nullptr, "127.0.0.1", listener->port());
        telemetry = std::make_unique<Telemetry>(transport.get());
    }
    void TearDown() override
    {
        telemetry.reset();
        transport.reset();
        manager.reset();
        listener.reset();
        HeapHostTest::TearDown();
    }

    void service() { transport->service(); }
    // The worker thread reports the connection in real time, whatever the host clock says.
    void waitForTransport()
    {
        for (int i = 0; i < 5000 && !transport->isConnected(); ++i) {
            service();
            usleep(1000);
        }
    }

    void connect()
    {
        telemetry->connect(true);
        ASSERT_TRUE(telemetry->isConnected());
        ASSERT_FALSE(wait([](const std::string& line) { return line.find("\"connected\"") != std::string::npos; }).empty());
        waitForTransport();
        ASSERT_TRUE(transport->isConnected());
    }
    std::string wait(const std::function<bool(const std::string&)>& test)
    {
        return listener->waitFor(test, [this] { service(); });
    }
    // The next record with that name, after a flush.
    std::string record(const std::string& name)
    {
        telemetry->flush();
        return wait([&](const std::string& line) { return jsonField(line, "name") == name; });
    }
    std::string response(int id)
    {
        return wait([&](const std::string& line) {
            return jsonField(line, "$class") == ".response" && jsonField(line, "id") == std::to_string(id);
        });
    }
    void request(const std::string& method, const std::string& params, const std::string& id)
    {
        std::string command = "{\"send\": {\"method\": \"" + method + "\"";
        if (!params.empty())
            command += ", \"params\": " + params;
        if (!id.empty())
            command += ", \"id\": " + id;
        listener->command(command + "}}");
    }
    // Requests are decoded on the player thread when the frame pumps.
    std::string answer(const std::string& method, const std::string& params, int id)
    {
        request(method, params, std::to_string(id));
        return listener->waitFor(
            [&](const std::string& line) {
                return jsonField(line, "$class") == ".response" && jsonField(line, "id") == std::to_string(id);
            },
            [this] {
                service();
                telemetry->processCommands();
                telemetry->flush();
            });
    }

    std::unique_ptr<testing::TelemetryListener> listener;
    std::unique_ptr<player::ASyncManager> manager;
    std::unique_ptr<SocketTransport> transport;
    std::unique_ptr<Telemetry> telemetry;
};

TEST_F(TelemetryConnectionTest, StreamStartsWithVersionThenMetaAndDate)
{
    connect();
    telemetry->flush();
    const std::string head = wait([](const std::string& line) { return jsonField(line, "event") == "head"; });
    EXPECT_EQ(jsonField(head, "hex").substr(0, 78),
              "0a230d2e76616c7565096e616d650b76616c756506192e746c6d2e76657273696f6e0607332c32");
    EXPECT_EQ(jsonField(record(".tlm.version"), "value"), "3,2");
    EXPECT_EQ(jsonField(record(".tlm.meta"), "value"), "0.0");
    EXPECT_GT(std::stod(jsonField(record(".tlm.date"), "value")), 1e12) << "milliseconds since 1970";
}

TEST_F(TelemetryConnectionTest, ControlCommandsFilterMetricsAndSizeTheBuffer)
{
    connect();
    std::string reply = answer(".metric.isEnabled", "[\".anything\"]", 1);
    EXPECT_EQ(jsonField(reply, "result"), "true") << "never changed: everything passes";

    reply = answer(".metric.disable", "[\".rend\"]", 2);
    EXPECT_EQ(jsonField(reply, "result"), "true");
    EXPECT_EQ(jsonField(reply, "error"), "null");
    EXPECT_FALSE(telemetry->isMetricEnabled(".rend.paintbits", true));
    EXPECT_FALSE(telemetry->isMetricEnabled(".rend.screen", false));
    EXPECT_TRUE(telemetry->isMetricEnabled(".render", true));
    answer(".metric.enable", "[\".rend.screen\"]", 3);
    EXPECT_TRUE(telemetry->isMetricEnabled(".rend.screen", true));
    EXPECT_FALSE(telemetry->isMetricEnabled(".rend.paintbits", true));
    EXPECT_EQ(jsonField(answer(".metric.isEnabled", "[\".rend.paintbits\"]", 4), "result"), "false");

    // Filtered sends never reach the stream; the marker after them does.
    telemetry->sendSpan(".rend.paintbits", 0, true, false);
    telemetry->sendValue(".render", int32_t(5));
    const std::string render = record(".render");
    EXPECT_EQ(jsonField(render, "value"), "5");
    for (const std::string& line : listener->lines())
        EXPECT_NE(jsonField(line, "name"), ".rend.paintbits");

    struct Case {
        const char* method;
        const char* params;
        const char* result;
        const char* code;
    } cases[] = {
        {".bufferLength.set", "[100]", "true", ""},
        {".bufferLength.get", "", "256", ""},
        {".bufferLength.set", "[2000000]", "true", ""},
        {".bufferLength.get", "", "1048576", ""},
        {".bufferLength.set", "[4096.0]", "null", "-3"},
        {".bufferLength.set", "", "null", "-3"},
        {".metric.enable", "[5]", "null", "-3"},
        {".spanThreshold.set", "[7]", "true", ""},
        {".no.such.method", "[]", "null", "-2"},
    };
    int id = 10;
    for (const Case& c : cases) {
        reply = answer(c.method, c.params, id++);
        ASSERT_FALSE(reply.empty()) << c.method;
        EXPECT_EQ(jsonField(reply, "result"), c.result) << c.method << " " << c.params;
        EXPECT_EQ(jsonField(reply, "code"), c.code) << c.method << " " << c.params;
    }
    EXPECT_EQ(telemetry->spanThreshold(), 7u);
    reply = answer(".unknown", "", 7);
    EXPECT_EQ(jsonField(reply, "message"), "Invalid method");
    EXPECT_EQ(jsonField(reply, "data"), "null");

    // Without an id nothing answers, not even the error; the next reply is the next request's.
    request(".unknown", "", "");
    request(".bufferLength.set", "[4096.0]", "null");
    reply = answer(".bufferLength.get", "", 99);
    const size_t replies = std::count_if(listener->lines().begin(), listener->lines().end(), [](const std::string& line) {
        return jsonField(line, "$class") == ".response";
    });
    EXPECT_EQ(replies, std::size(cases) + 6);
}

TEST_F(TelemetryConnectionTest, ShortSpansAreDroppedAndDeltasCountFromTheLastTimedRecord)
{
    {
        // It would measure from the connection's start: a wrong length.
        TelemetrySpan begunIdle(telemetry.get(), ".begunIdle", true);
        connect();
        EXPECT_EQ(telemetry->spanDepth(), 0);
    }
    const uint64_t before = telemetry->lastRecordTime();
    {
        TelemetrySpan span(telemetry.get(), ".short");
        clock().advance(4000);
    }
    EXPECT_EQ(telemetry->lastRecordTime(), before) << "a dropped span leaves the time alone";
    {
        TelemetrySpan span(telemetry.get(), ".forced", true);
        clock().advance(4000);
    }
    {
        TelemetrySpan span(telemetry.get(), ".first");
        clock().advance(20000);
    }
    clock().advance(4000);
    {
        TelemetrySpan span(telemetry.get(), ".second");
        EXPECT_EQ(telemetry->spanDepth(), 1);
        clock().advance(6000);
    }
    telemetry->sendTime(".enter");
    const std::string forced = record(".forced");
    EXPECT_EQ(jsonField(forced, "span"), "4");
    EXPECT_EQ(jsonField(forced, "delta"), "8");
    const std::string first = record(".first");
    EXPECT_EQ(jsonField(first, "span"), "20");
    EXPECT_EQ(jsonField(first, "delta"), "20");
    const std::string second = record(".second");
    EXPECT_EQ(jsonField(second, "span"), "6");
    EXPECT_EQ(jsonField(second, "delta"), "10") << "the spans ended 10 microseconds apart";
    EXPECT_EQ(jsonField(record(".enter"), "delta"), "0");
    for (const std::string& line : listener->lines()) {
        EXPECT_NE(jsonField(line, "name"), ".short");
        EXPECT_NE(jsonField(line, "name"), ".begunIdle");
    }

    {
        ValueTelemetrySpan span(telemetry.get(), ".valued", "text");
        clock().advance(7000);
    }
    const std::string valued = record(".valued");
    EXPECT_EQ(jsonField(valued, "$class"), ".spanValue");
    EXPECT_EQ(jsonField(valued, "span"), "7");
    EXPECT_EQ(jsonField(valued, "delta"), "7");
    EXPECT_EQ(jsonField(valued, "value"), "text");
}

TEST_F(TelemetryConnectionTest, DynamicNamesAreReadAtEveryRecord)
{
    connect();
    char name[] = ".dyn.one";
    telemetry->sendSpan(name, 0, true, true);
    std::strcpy(name, ".dyn.two");
    telemetry->sendSpan(name, 0, true, true);
    telemetry->sendSpan(".constant", 0, true, false);
    telemetry->sendSpan(".constant", 0, true, false);
    telemetry->sendSpan(".end", 0, true, false);
    EXPECT_FALSE(record(".end").empty());
    std::vector<std::string> names;
    for (const std::string& line : listener->lines()) {
        if (jsonField(line, "$class") == ".span")
            names.push_back(jsonField(line, "name"));
    }
    EXPECT_EQ(names, (std::vector<std::string> {".dyn.one", ".dyn.two", ".constant", ".constant", ".end"}));
}

TEST_F(TelemetryConnectionTest, PumpFlushesEveryTimeForSmallBuffersElseOncePerSecond)
{
    connect();
    telemetry->flush();
    telemetry->sendValue(".waiting", true);
    telemetry->pump();
    EXPECT_GT(telemetry->bufferedBytes(), 0u) << "the default buffer waits for a second";
    clock().advance(999000000);
    telemetry->pump();
    EXPECT_GT(telemetry->bufferedBytes(), 0u);
    clock().advance(1000000);
    telemetry->pump();
    EXPECT_EQ(telemetry->bufferedBytes(), 0u);

    telemetry->setBufferLength(256);
    telemetry->sendValue(".now", true);
    telemetry->pump();
    EXPECT_EQ(telemetry->bufferedBytes(), 0u);
    EXPECT_FALSE(record(".now").empty());
}

TEST_F(TelemetryConnectionTest, RandomTreesReachTheListenerIntact)
{
    connect();
    std::mt19937 random(1400);
    // The writer knows traits by address for the whole connection, as a class's traits live that
    // long; each tree keeps its anonymous traits alive so that a later one cannot take the address.
    std::vector<TelemetryValue> sent;
    for (int round = 0; round < 40; ++round) {
        TelemetryValue tree = sent.emplace_back(testing::randomTree(random, 4));
        telemetry->sendValue(".tree", tree, false);
        const std::string line = record(".tree");
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(jsonField(line, "valuehex"), hexOf(testing::describe(tree))) << testing::describe(tree);
    }
}

TEST_F(TelemetryConnectionTest, SamplerMemoryAndTextureRecordsTakeTheirMemberForms)
{
    connect();
    const double tickTimes[] = {0.5};
    const uint32_t frames[] = {1, 2};
    const uint8_t rows[] = {1, 2, 3, 4};
    TelemetryDeallocationRecord deallocation(5, 2.0);
    TelemetryReallocationRecord reallocation(6, 3.0, 300, 4);
    TelemetryObjectAllocationRecord allocation(7, 3.0, 300, 4, "Foo");
    TelemetrySamplerSampleRecord withoutTicks(9, 2, nullptr, 0, frames, 2);
    TelemetrySamplerSampleRecord withoutStack(9, 1, tickTimes, 1, nullptr, 0);
    TelemetrySamplerSampleRecord both(9, 1, tickTimes, 1, frames, 1);
    // A class a producer names, with members of every form it can give.
    static const char* const kUploadMembers[] = {"textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted"};
    static const TelemetryStaticTraits kUpload("RectangleTexture3D_upload", kUploadMembers, 7);
    static const char* const kDisposeMembers[] = {"textureId", "disposedByGC", "left"};
    static const TelemetryStaticTraits kDispose("RectangleTexture3D_dispose", kDisposeMembers, 3);
    const TelemetryRecordValue uploadMembers[] = {
        TelemetryRecordValue::ofUint64(1),    TelemetryRecordValue::ofBytes(rows, 4), TelemetryRecordValue::ofInt32(2),
        TelemetryRecordValue::ofInt32(0),     TelemetryRecordValue::ofInt32(1),       TelemetryRecordValue::ofInt32(2),
        TelemetryRecordValue::ofBool(true)};
    const TelemetryRecordValue disposeMembers[] = {TelemetryRecordValue::ofUint64(1u << 28), TelemetryRecordValue::ofBool(true)};
    TelemetryFieldRecord upload(kUpload, uploadMembers, 7);
    TelemetryFieldRecord dispose(kDispose, disposeMembers, 2);
    const TelemetryRecordValue largeMembers[] = {TelemetryRecordValue::ofUint32(1u << 28), TelemetryRecordValue::ofInt32(-(1 << 28) - 1),
                                                 TelemetryRecordValue::ofDouble(0.5)};
    static const char* const kLargeMembers[] = {"unsigned", "signed", "number"};
    static const TelemetryStaticTraits kLarge("Wide", kLargeMembers, 3);
    TelemetryFieldRecord large(kLarge, largeMembers, 3);
    const struct {
        TelemetrySerializable* record;
        const char* described;
    } cases[] = {
        {&deallocation, ".memory.deallocation{time=i5,id=d2,}"},
        {&reallocation, ".memory.reallocation{time=i6,id=d3,size=i300,stackid=i4,}"},
        {&allocation, ".memory.objectAllocation{time=i7,id=d3,size=i300,stackid=i4,type='Foo',}"},
        {&withoutTicks, "Sampler_sample{time=i9,numticks=i2,ticktimes=null,callstack=v14<>(1,2,),}"},
        {&withoutStack, "Sampler_sample{time=i9,numticks=i1,ticktimes=v15<>(4602678819172646912,),callstack=null,}"},
        // Two vectors of one size: the second is its own, never a reference to the first.
        {&both, "Sampler_sample{time=i9,numticks=i1,ticktimes=v15<>(4602678819172646912,),callstack=v14<>(1,),}"},
        {&upload, "RectangleTexture3D_upload{textureId=i1,srcdata=bytes(1.2.3.4.),srcbytesperline=i2,srcformat=i0,srcw=i1,"
                  "srch=i2,inverted=true,}"},
        // An identity from 2^28 on goes as a double; a member the producer left out as null.
        {&dispose, "RectangleTexture3D_dispose{textureId=d268435456,disposedByGC=true,left=null,}"},
        {&large, "Wide{unsigned=d268435456,signed=d-268435457,number=d0.5,}"},
    };
    for (const auto& c : cases) {
        telemetry->sendValue(".record", c.record, false);
        const std::string line = record(".record");
        ASSERT_FALSE(line.empty()) << c.described;
        EXPECT_EQ(jsonField(line, "valuehex"), hexOf(c.described)) << c.described;
    }
}

TEST_F(TelemetryConnectionTest, ClosingTheListenerDisconnectsAndSendingGoesOnQuietly)
{
    connect();
    telemetry->sendValue(".before", 1.5);
    ASSERT_FALSE(record(".before").empty());
    listener->command("{\"close\": true}");
    for (int i = 0; i < 2000 && telemetry->isConnected(); ++i) {
        service();
        usleep(1000);
    }
    EXPECT_FALSE(telemetry->isConnected());
    EXPECT_FALSE(transport->isConnected());
    TelemetrySpan span(telemetry.get(), ".after");
    telemetry->sendValue(".after", "dropped");
    telemetry->pump();
    EXPECT_EQ(telemetry->bufferLength(), 0u);
}

// A record whose encoding sends another record on the same thread.
class ReentrantRecord final : public TelemetryRecord
{
public:
    explicit ReentrantRecord(Telemetry& telemetry) : telemetry_(telemetry) {}
    const TelemetryTraits* traits() const override { return &TelemetryRecordTraits::rect(); }
    void writeSealedMembers(TelemetryOutput& output) override
    {
        telemetry_.sendValue(".nested", true);
        for (int i = 0; i < 4; ++i)
            output.writeInt32(i);
    }

private:
    Telemetry& telemetry_;
};

TEST_F(TelemetryConnectionTest, ARecordSentWhileAnotherIsEncodedIsDropped)
{
    connect();
    ReentrantRecord rect(*telemetry);
    telemetry->sendValue(".outer", &rect, false);
    const std::string outer = record(".outer");
    EXPECT_NE(outer.find("\"xmax\": 1"), std::string::npos) << outer;
    telemetry->sendValue(".marker", true);
    record(".marker");
    for (const std::string& line : listener->lines())
        EXPECT_NE(jsonField(line, "name"), ".nested");
}

TEST_F(TelemetryConnectionTest, TransportCountsSendTimeAndReopensOnAFreshSocket)
{
    EXPECT_EQ(transport->memorySize(), std::string("127.0.0.1").size() + 64) << "no socket yet";
    EXPECT_EQ(transport->takeSendTime(), 0u);
    connect();
    EXPECT_GE(transport->memorySize(), std::string("127.0.0.1").size() + 1320);
    const std::vector<uint8_t> bytes(1000, 0x01);
    transport->send(bytes.data(), uint32_t(bytes.size()));
    transport->takeSendTime();
    EXPECT_EQ(transport->takeSendTime(), 0u) << "taken: nothing until more is sent";
    // Nulls are top-level values the listener reads; a second open starts a new connection.
    ASSERT_TRUE(transport->open());
    EXPECT_FALSE(transport->isConnected());
    ASSERT_FALSE(wait([](const std::string& line) { return jsonField(line, "event") == "connected"; }).empty());
    waitForTransport();
    EXPECT_TRUE(transport->isConnected());
    EXPECT_TRUE(telemetry->isConnected()) << "the first socket's close reached nobody";
}

TEST(TelemetryOffTest, SitesRunWithoutTelemetryOrConnection)
{
    {
        TelemetrySpan span(nullptr, ".tlm.doplay");
    }
    Telemetry idle(nullptr);
    EXPECT_FALSE(idle.isConnected());
    {
        TelemetrySpan outer(&idle, ".outer");
        TelemetrySpan inner(&idle, ".inner", true);
        EXPECT_EQ(idle.spanDepth(), 0) << "spans begun while idle are not counted";
        idle.sendValue(".x", uint64_t(1));
        idle.sendTime(".enter");
        idle.pump();
    }
    EXPECT_EQ(idle.spanDepth(), 0);
    idle.spanEnded();
    EXPECT_EQ(idle.spanDepth(), 0) << "never below 0";
    EXPECT_FALSE(idle.isMetricEnabled(".x", true));
    EXPECT_EQ(idle.bufferLength(), 0u);
}

} // namespace
} // namespace diag
