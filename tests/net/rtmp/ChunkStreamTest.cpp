#include "media/sound/StreamMessage.h"
#include "net/rtmp/ChunkReader.h"
#include "net/rtmp/ChunkWriter.h"
#include "net/rtmp/RtmpWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace net::rtmp {
namespace {

using Bytes = std::vector<uint8_t>;
using media::StreamMessage;

struct Released {
    void operator()(StreamMessage* message) const { message->release(); }
};
using Message = std::unique_ptr<StreamMessage, Released>;

StreamMessage* messageOf(uint8_t type, size_t length, uint32_t timestamp, uint32_t streamId = 1, uint8_t fill = 0)
{
    StreamMessage* message = StreamMessage::create(int32_t(length));
    for (size_t i = 0; i < length; ++i)
        message->payload()[i] = uint8_t(fill + i * 7);
    message->type = type;
    message->setTimestamp(timestamp);
    message->setStreamId(streamId);
    return message;
}

// A channel whose messages the test queues.
class QueueSource final : public ChunkSource {
public:
    StreamMessage* nextMessage(uint32_t) override
    {
        if (queue.empty())
            return nullptr;
        StreamMessage* message = queue.front();
        queue.pop_front();
        return message;
    }
    ~QueueSource() override
    {
        for (StreamMessage* message : queue)
            message->release();
    }
    std::deque<StreamMessage*> queue;
};

// The server's side of the handshake: S0, S1 and S2 in one block.
Bytes serverHandshake()
{
    Bytes bytes(1 + 2 * kHandshakeSize, 0);
    bytes[0] = 3;
    for (int32_t i = 0; i < 2 * kHandshakeSize; ++i)
        bytes[size_t(1 + i)] = uint8_t(i * 13 + 5);
    return bytes;
}

// A reader over a byte string the test appends to; the input hands out at most `step` bytes a call.
struct ReaderRig : ChunkReaderSink {
    ReaderRig() : reader([this] { return now; })
    {
        reader.setSink(this);
        reader.setInput([this](uint8_t* destination, size_t count, bool& more) {
            const size_t taken = std::min({count, wire.size() - at, step});
            std::memcpy(destination, wire.data() + at, taken);
            at += taken;
            more = at < wire.size();
            return taken;
        });
        wire = serverHandshake();
    }
    std::vector<Message> drain()
    {
        std::vector<Message> messages;
        bool more = true;
        while (!reader.stopped()) {
            StreamMessage* message = reader.nextMessage(more);
            if (!message)
                break;
            messages.emplace_back(message);
            reader.acknowledge();
        }
        return messages;
    }
    void chunk(const Bytes& basic, const Bytes& header, const Bytes& payload = {})
    {
        wire.insert(wire.end(), basic.begin(), basic.end());
        wire.insert(wire.end(), header.begin(), header.end());
        wire.insert(wire.end(), payload.begin(), payload.end());
    }
    void control(uint8_t type, uint32_t value)
    {
        Bytes payload(4);
        writeU32(payload.data(), value);
        chunk({0x02}, {0, 0, 0, 0, 0, 4, type, 0, 0, 0, 0}, payload);
    }

    bool onVersion(uint8_t version) override { return version > 2; }
    bool onLegacyHandshake() override { return false; }
    bool onS1(const uint8_t*, uint32_t) override { return true; }
    bool onS2(const uint8_t*) override { return true; }
    bool onAcknowledgementDue(uint32_t sequence) override
    {
        acknowledgements.push_back(sequence);
        return true;
    }
    bool onPeerAcknowledgement(uint32_t) override { return true; }
    bool onUserControl(const StreamMessage&) override { return true; }
    bool onPeerBandwidth(uint32_t, uint8_t) override { return true; }
    bool onWindowSize(uint32_t) override { return true; }

    uint32_t now = 0;
    ChunkReader reader;
    Bytes wire;
    size_t at = 0;
    size_t step = SIZE_MAX;
    std::vector<uint32_t> acknowledgements;
};

Bytes header0(uint32_t timestamp, uint32_t length, uint8_t type, uint32_t streamId)
{
    Bytes header(11);
    writeU24(header.data(), timestamp);
    writeU24(header.data() + 3, length);
    header[6] = type;
    header[7] = uint8_t(streamId);
    header[8] = uint8_t(streamId >> 8);
    return header;
}

TEST(ChunkReader, BasicHeaderFormsAndCompressedHeaders)
{
    ReaderRig rig;
    // Chunk stream 69 in the two-byte form: format 0, then format 1 (new length and type, a delta).
    rig.chunk({0x00, 0x05}, header0(500, 2, 18, 7), {1, 2});
    Bytes format1(7);
    writeU24(format1.data(), 25);
    writeU24(format1.data() + 3, 3);
    format1[6] = 20;
    rig.chunk({0x40, 0x05}, format1, {3, 4, 5});
    // Chunk stream 320 in the three-byte form: format 0, then format 2 (a delta only).
    rig.chunk({0x01, 0x00, 0x01}, header0(10, 1, 9, 3), {6});
    rig.chunk({0x81, 0x00, 0x01}, {0, 0, 40}, {8});
    // Chunk stream 3 in one byte; format 3 repeats the last delta.
    rig.chunk({0x03}, header0(100, 1, 8, 1), {9});
    rig.chunk({0xc3}, {}, {10});
    const std::vector<Message> messages = rig.drain();
    ASSERT_FALSE(rig.reader.stopped()) << rig.reader.stopReason();
    ASSERT_EQ(messages.size(), 6u);
    struct Expected {
        uint8_t type;
        int32_t size;
        uint32_t timestamp;
        uint32_t streamId;
        uint8_t first;
    } expected[] = {{18, 2, 500, 7, 1}, {20, 3, 525, 7, 3}, {9, 1, 10, 3, 6}, {9, 1, 50, 3, 8}, {8, 1, 100, 1, 9}, {8, 1, 200, 1, 10}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i]->type, expected[i].type);
        EXPECT_EQ(messages[i]->payloadSize(), expected[i].size);
        EXPECT_EQ(messages[i]->timestamp, expected[i].timestamp);
        EXPECT_EQ(messages[i]->streamId, expected[i].streamId);
        EXPECT_EQ(messages[i]->payload()[0], expected[i].first);
    }
}

TEST(ChunkReader, ExtendedTimestampsAndLargeChunks)
{
    ReaderRig rig;
    rig.control(kSetChunkSize, 4096);
    Bytes payload(4096, 0x5a);
    Bytes header = header0(0xffffff, 4096, 9, 1);
    Bytes extended = {0x01, 0x00, 0x00, 0x00};
    header.insert(header.end(), extended.begin(), extended.end());
    rig.chunk({0x04}, header, payload);
    rig.step = 7;
    const std::vector<Message> messages = rig.drain();
    ASSERT_EQ(messages.size(), 0u) << "the input gives 7 bytes a call: one call yields nothing yet";
    std::vector<Message> all;
    while (rig.at < rig.wire.size() && !rig.reader.stopped()) {
        for (Message& message : rig.drain())
            all.push_back(std::move(message));
    }
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(rig.reader.chunkSize(), 4096);
    EXPECT_EQ(all[0]->timestamp, 0x01000000u);
    EXPECT_EQ(all[0]->payloadSize(), 4096);
    EXPECT_EQ(all[0]->payload()[4095], 0x5a);
}

TEST(ChunkReader, StopsOnWhatNoServerMaySend)
{
    struct Case {
        const char* name;
        void (*build)(ReaderRig&);
    } cases[] = {
        {"a message of 10,485,761 bytes", [](ReaderRig& rig) { rig.chunk({0x03}, header0(0, 10485761, 9, 1)); }},
        {"chunk size 0", [](ReaderRig& rig) { rig.control(kSetChunkSize, 0); }},
        {"chunk size above 16 MiB", [](ReaderRig& rig) { rig.control(kSetChunkSize, 16 * 1024 * 1024 + 1); }},
        {"a negative chunk size", [](ReaderRig& rig) { rig.control(kSetChunkSize, 0x80000000u); }},
        {"control type 7", [](ReaderRig& rig) { rig.control(7, 1); }},
        {"a server version of 4", [](ReaderRig& rig) { rig.wire[0] = 4; }},
        {"an old handshake", [](ReaderRig& rig) { rig.wire[0] = 2; }},
        {"a header that shortens the message in progress",
         [](ReaderRig& rig) {
             rig.chunk({0x05}, header0(0, 200, 9, 1), Bytes(128, 1));
             rig.chunk({0x05}, header0(0, 100, 9, 1), Bytes(100, 2));
         }},
        {"a header that lengthens the message in progress",
         [](ReaderRig& rig) {
             rig.chunk({0x05}, header0(0, 200, 9, 1), Bytes(128, 1));
             rig.chunk({0x05}, header0(0, 300, 9, 1), Bytes(128, 2));
         }},
        {"partial messages beyond the cap",
         [](ReaderRig& rig) {
             rig.control(kSetChunkSize, 8 * 1024 * 1024);
             for (uint8_t id = 3; id < 6; ++id)
                 rig.chunk({id}, header0(0, 10485760, 9, 1), Bytes(id < 5 ? 8 * 1024 * 1024 : 0, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderRig rig;
        c.build(rig);
        rig.chunk({0x03}, header0(0, 1, 9, 1), {1});
        rig.drain();
        EXPECT_TRUE(rig.reader.stopped());
    }
    ReaderRig rig;
    rig.chunk({0x03}, header0(0, 10485760, 9, 1));
    rig.drain();
    EXPECT_FALSE(rig.reader.stopped()) << "10,485,760 bytes is still a message";
}

TEST(ChunkReader, AbortDropsThePartialMessage)
{
    ReaderRig rig;
    rig.chunk({0x05}, header0(0, 200, 9, 1), Bytes(128, 1));
    rig.control(kAbort, 5);
    rig.chunk({0x05}, header0(0, 2, 9, 1), {7, 8});
    const std::vector<Message> messages = rig.drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->payloadSize(), 2);
    EXPECT_EQ(messages[0]->payload()[0], 7);
}

// Two messages of the longest length in flight at once on their chunk streams, and a small one
// between their chunks: together within the partial cap, so each arrives whole.
TEST(ChunkReader, TwoLongestMessagesInterleavedWithASmallOne)
{
    constexpr uint32_t kLongest = 10485760;
    constexpr size_t kFirst = 8 * 1024 * 1024;
    ReaderRig rig;
    rig.control(kSetChunkSize, kFirst);
    Bytes head(kFirst);
    for (size_t i = 0; i < head.size(); ++i)
        head[i] = uint8_t(i * 7);
    const Bytes tail(kLongest - kFirst, 0x33);
    rig.chunk({0x05}, header0(0, kLongest, 9, 1), head);
    rig.chunk({0x06}, header0(0, kLongest, 9, 1), head);
    rig.chunk({0x04}, header0(0, 1, 8, 1), {0x2f});
    rig.chunk({0xc5}, {}, tail);
    rig.chunk({0xc6}, {}, tail);
    const std::vector<Message> messages = rig.drain();
    ASSERT_FALSE(rig.reader.stopped()) << rig.reader.stopReason();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]->payloadSize(), 1);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        const StreamMessage& message = *messages[i];
        ASSERT_EQ(message.payloadSize(), int32_t(kLongest));
        EXPECT_EQ(std::memcmp(message.payload(), head.data(), kFirst), 0);
        EXPECT_EQ(std::memcmp(message.payload() + kFirst, tail.data(), tail.size()), 0);
    }
}

TEST(ChunkReader, FirstAcknowledgementAfterHalfTheWindow)
{
    ReaderRig rig;
    // 1,000 messages of 125 payload bytes and a 12-byte header: 137 bytes each.
    for (int i = 0; i < 1000; ++i)
        rig.chunk({0x03}, header0(0, 125, 9, 1), Bytes(125, 2));
    rig.step = 137;
    while (rig.at < rig.wire.size() && rig.acknowledgements.empty())
        rig.drain();
    ASSERT_EQ(rig.acknowledgements.size(), 1u);
    EXPECT_GT(rig.acknowledgements[0], 125000u);
    EXPECT_LE(rig.acknowledgements[0], 125000u + 137);
}

// A writer whose output the test collects, past a handshake the test completes.
struct WriterRig {
    WriterRig() : writer([this] { return now; })
    {
        writer.setOutput([this](const uint8_t* bytes, size_t count) {
            const size_t taken = std::min(count, room);
            out.insert(out.end(), bytes, bytes + taken);
            return taken;
        });
        channel = writer.addChannel(&source, 10, 0);
    }
    // Writes until nothing moves; the messages that left are released.
    void flush()
    {
        for (;;) {
            bool wrote = false;
            StreamMessage* sent = writer.writeNext(wrote);
            if (sent)
                sent->release();
            if (!wrote && !sent)
                return;
        }
    }
    void passHandshake(const Bytes& s1)
    {
        flush();
        writer.onS1(s1.data(), 17);
        flush();
        handshake.assign(out.begin(), out.end());
        out.clear();
    }

    uint32_t now = 0;
    ChunkWriter writer;
    QueueSource source;
    ChunkStream* channel = nullptr;
    Bytes out;
    Bytes handshake;
    size_t room = SIZE_MAX;
};

TEST(ChunkWriter, HandshakeSendsC0C1ThenC2FromS1)
{
    WriterRig rig;
    rig.now = 0x12345678;
    rig.flush();
    ASSERT_EQ(rig.out.size(), size_t(1 + kHandshakeSize)) << "no C2 before S1";
    EXPECT_EQ(rig.out[0], 3);
    EXPECT_EQ(readU32(rig.out.data() + 1), 0x12345678u);
    EXPECT_EQ(readU32(rig.out.data() + 5), 0u);
    EXPECT_EQ(rig.out[9], uint8_t(0x78 * 117 + 1));
    EXPECT_EQ(rig.out[10], 0);
    EXPECT_EQ(rig.out[11], uint8_t(rig.out[9] * 117 + 1));
    const Bytes server = serverHandshake();
    const Bytes s1(server.begin() + 1, server.begin() + 1 + kHandshakeSize);
    rig.out.clear();
    rig.writer.onS1(s1.data(), 0x0a0b0c0d);
    rig.flush();
    ASSERT_EQ(rig.out.size(), size_t(kHandshakeSize)) << "exactly one C2";
    Bytes expected = s1;
    writeU32(expected.data() + 4, 0x0a0b0c0d);
    EXPECT_EQ(rig.out, expected);
}

TEST(ChunkWriter, BasicHeaderForms)
{
    struct Case {
        int32_t id;
        Bytes bytes;
    } cases[] = {{3, {0x03}}, {63, {0x3f}}, {64, {0x00, 0x00}}, {319, {0x00, 0xff}}, {320, {0x01, 0x00, 0x01}}, {65599, {0x01, 0xff, 0xff}}};
    for (const Case& c : cases) {
        uint8_t out[3];
        const size_t count = writeBasicHeader(out, 0, c.id);
        EXPECT_EQ(Bytes(out, out + count), c.bytes) << c.id;
    }
}

TEST(ChunkWriter, CompressesHeadersAgainstTheLastOne)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    for (uint32_t timestamp : {1000u, 1040u, 1080u, 1050u})
        rig.source.queue.push_back(messageOf(9, 10, timestamp));
    rig.flush();
    // Format 0 (12-byte header), 2 (4), 3 (1), and 0 again for a timestamp that went back.
    const size_t starts[] = {0, 22, 36, 47};
    ASSERT_EQ(rig.out.size(), 69u);
    EXPECT_EQ(rig.out[starts[0]], 0x03);
    EXPECT_EQ(readU24(rig.out.data() + 1), 1000u);
    EXPECT_EQ(rig.out[starts[1]], 0x83);
    EXPECT_EQ(readU24(rig.out.data() + starts[1] + 1), 40u);
    EXPECT_EQ(rig.out[starts[2]], 0xc3);
    EXPECT_EQ(rig.out[starts[3]], 0x03);
    EXPECT_EQ(readU24(rig.out.data() + starts[3] + 1), 1050u);
}

TEST(ChunkWriter, ExtendedTimestampFollowsTheHeader)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    rig.source.queue.push_back(messageOf(9, 200, 0x01000000));
    rig.flush();
    const Bytes first(rig.out.begin(), rig.out.begin() + 16);
    EXPECT_EQ(first, (Bytes {0x03, 0xff, 0xff, 0xff, 0, 0, 200, 9, 1, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}));
    // The continuation chunk repeats the extended timestamp after its one-byte header.
    const size_t second = 16 + 128;
    EXPECT_EQ(Bytes(rig.out.begin() + second, rig.out.begin() + second + 5), (Bytes {0xc3, 0x01, 0x00, 0x00, 0x00}));
}

TEST(ChunkWriter, PeerBandwidthLimits)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    rig.writer.onPeerBandwidth(500, 0);
    EXPECT_EQ(rig.writer.peerBandwidth(), 1000u);
    rig.writer.onPeerBandwidth(2000, 1);
    EXPECT_EQ(rig.writer.peerBandwidth(), 1000u);
    rig.writer.onPeerBandwidth(0, 0);
    EXPECT_EQ(rig.writer.peerBandwidth(), 1000u) << "a window below 1 is ignored";
    rig.flush();
    // One window acknowledgement size of 1000 on the control chunk stream.
    ASSERT_EQ(rig.out.size(), 16u);
    EXPECT_EQ(rig.out[0], 0x02);
    EXPECT_EQ(rig.out[7], kWindowAcknowledgementSize);
    EXPECT_EQ(readU32(rig.out.data() + 12), 1000u);
}

TEST(ChunkWriter, AudioRaisesTheChunkSizeOnce)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    rig.source.queue.push_back(messageOf(8, 300, 5));
    rig.source.queue.push_back(messageOf(8, 300, 6));
    rig.flush();
    EXPECT_EQ(rig.writer.chunkSize(), 300);
    // The first chunk carries 128 bytes; then set chunk size 300 goes on chunk stream 2.
    const size_t control = 12 + 128;
    ASSERT_GT(rig.out.size(), control + 16);
    EXPECT_EQ(rig.out[control], 0x02);
    EXPECT_EQ(rig.out[control + 7], kSetChunkSize);
    EXPECT_EQ(readU32(rig.out.data() + control + 12), 300u);
    const Bytes announcement(rig.out.begin() + control, rig.out.begin() + control + 16);
    EXPECT_EQ(std::search(rig.out.begin() + control + 1, rig.out.end(), announcement.begin(), announcement.end()), rig.out.end())
        << "one announcement";
}

TEST(ChunkWriter, HoldsBackWhileTheWindowIsFull)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    for (int i = 0; i < 30000; ++i)
        rig.source.queue.push_back(messageOf(9, 128, 1));
    rig.flush();
    const size_t held = rig.out.size();
    // The allowance (250,000) plus ten windows, and at most the chunk that crossed it.
    EXPECT_GT(held, 2750000u);
    EXPECT_LT(held, 2750000u + 200);
    rig.writer.onPeerAcknowledgement(uint32_t(held));
    rig.flush();
    EXPECT_GT(rig.out.size(), held);
}

TEST(ChunkStreams, WriterAndReaderAgreeAcrossChannelsAndPartialWrites)
{
    WriterRig rig;
    rig.passHandshake(Bytes(kHandshakeSize, 1));
    QueueSource other;
    ChunkStream* second = rig.writer.addChannel(&other, 30, 0);
    EXPECT_EQ(rig.channel->id(), 3);
    EXPECT_EQ(second->id(), 4);
    std::vector<Message> sent;
    uint32_t timestamp = 100;
    for (int i = 0; i < 60; ++i) {
        const size_t length = size_t((i * 977) % 3000);
        StreamMessage* message = messageOf(i % 3 ? 9 : 20, length, timestamp += uint32_t(i % 4) * 33, 1 + i % 2, uint8_t(i));
        sent.emplace_back(message->copy());
        (i % 2 ? other : rig.source).queue.push_back(message);
    }
    rig.room = 1000;
    ReaderRig reader;
    std::vector<Message> received;
    for (int round = 0; round < 10000 && received.size() < sent.size(); ++round) {
        rig.flush();
        reader.wire.insert(reader.wire.end(), rig.out.begin(), rig.out.end());
        rig.out.clear();
        for (Message& message : reader.drain())
            received.push_back(std::move(message));
    }
    ASSERT_FALSE(reader.reader.stopped()) << reader.reader.stopReason();
    ASSERT_EQ(received.size(), sent.size());
    auto sameMessage = [](const Message& a, const Message& b) {
        return a->type == b->type && a->timestamp == b->timestamp && a->streamId == b->streamId &&
               a->payloadSize() == b->payloadSize() && std::memcmp(a->payload(), b->payload(), size_t(a->payloadSize())) == 0;
    };
    // Each channel keeps its order; the two interleave.
    for (const Message& message : sent) {
        EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const Message& m) { return sameMessage(m, message); }));
    }
}

} // namespace
} // namespace net::rtmp
