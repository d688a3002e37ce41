#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"
#include "diagnostics/telemetry/TelemetryReader.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetryWriter.h"
#include "tests/diagnostics/telemetry/TelemetryCodecFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace diag {
namespace {

using testing::EncodedStream;
using testing::hexBytes;

TEST(TelemetryEncodingTest, FirstRecordsSendTraitsAndNamesOnceThenByIndex)
{
    EncodedStream stream;
    TelemetryRecordValue version;
    version.form = TelemetryRecordValue::kString;
    version.text = "3,2";
    TelemetryValueRecord first(".tlm.version", version);
    stream.writer.writeObject(&first);
    EXPECT_EQ(stream.take(), hexBytes("0a 23 0d 2e 76 61 6c 75 65 09 6e 61 6d 65 0b 76 61 6c 75 65 06 19 2e74 6c6d 2e76 6572"
                                      "7369 6f6e 06 07 33 2c 32"));

    TelemetryRecordValue zero;
    zero.form = TelemetryRecordValue::kDouble;
    zero.number = 0;
    TelemetryValueRecord meta(".tlm.meta", zero);
    stream.writer.writeObject(&meta);
    EXPECT_EQ(stream.take(), hexBytes("0a 01 06 13 2e 74 6c 6d 2e 6d 65 74 61 05 00 00 00 00 00 00 00 00"));

    // "value" went out as a member name: as a string value it is a reference (index 2).
    stream.writer.writeString("value");
    EXPECT_EQ(stream.take(), hexBytes("06 04"));
}

TEST(TelemetryEncodingTest, IntegersOutsideTwentyNineBitsBecomeDoubles)
{
    struct Case {
        std::function<void(TelemetryOutput&)> write;
        const char* bytes;
    } cases[] = {
        {[](TelemetryOutput& out) { out.writeInt32(268435455); }, "04 bf ff ff ff"},
        {[](TelemetryOutput& out) { out.writeInt32(268435456); }, "05 41 b0 00 00 00 00 00 00"},
        {[](TelemetryOutput& out) { out.writeInt32(-268435456); }, "04 c0 80 80 00"},
        {[](TelemetryOutput& out) { out.writeInt32(-1); }, "04 ff ff ff ff"},
        {[](TelemetryOutput& out) { out.writeUint32(268435455); }, "04 bf ff ff ff"},
        {[](TelemetryOutput& out) { out.writeUint32(268435456); }, "05 41 b0 00 00 00 00 00 00"},
        {[](TelemetryOutput& out) { out.writeUint32(4294967295u); }, "05 41 ef ff ff ff e0 00 00"},
        {[](TelemetryOutput& out) { out.writeUint64((1ull << 28) - 1); }, "04 bf ff ff ff"},
        {[](TelemetryOutput& out) { out.writeInt64(-268435457); }, "05 c1 b0 00 00 01 00 00 00"},
        {[](TelemetryOutput& out) { out.writeInt32(127); }, "04 7f"},
        {[](TelemetryOutput& out) { out.writeInt32(128); }, "04 81 00"},
        {[](TelemetryOutput& out) { out.writeInt32(16384); }, "04 81 80 00"},
        {[](TelemetryOutput& out) { out.writeValue(TelemetryValue()); }, "01"},
        {[](TelemetryOutput& out) { out.writeValue(TelemetryValue::adopt(TelemetryValue::kUndefined, nullptr)); }, "01"},
    };
    for (const Case& c : cases) {
        EncodedStream stream;
        c.write(stream.writer);
        EXPECT_EQ(stream.take(), hexBytes(c.bytes)) << c.bytes;
    }
}

TEST(TelemetryEncodingTest, EmptyStringTakesNoIndex)
{
    EncodedStream stream;
    stream.writer.writeString("");
    stream.writer.writeString("a");
    stream.writer.writeString("b");
    stream.writer.writeString("a");
    stream.writer.writeString(nullptr);
    EXPECT_EQ(stream.take(), hexBytes("06 01  06 03 61  06 03 62  06 00  01"));
}

TEST(TelemetryEncodingTest, ConstantNamesGoAsTheirTextWouldAndOtherTextsByContent)
{
    static const char kConstant[] = ".c";
    char reused[] = ".d1";
    auto write = [](EncodedStream& stream, const char* name, bool constant) {
        TelemetrySpanRecord record({name, constant}, 3, 1);
        stream.writer.writeObject(&record);
    };
    EncodedStream byAddress;
    EncodedStream byText;
    for (EncodedStream* stream : {&byAddress, &byText}) {
        const bool constant = stream == &byAddress;
        // Its text sent before as a dynamic name: the constant refers to that index.
        std::strcpy(reused, ".c");
        write(*stream, reused, false);
        write(*stream, kConstant, constant);
        write(*stream, kConstant, constant);
        // A buffer written over between records is read again each time.
        std::strcpy(reused, ".d1");
        write(*stream, reused, false);
        std::strcpy(reused, ".d2");
        write(*stream, reused, false);
    }
    const std::vector<uint8_t> bytes = byText.take();
    EXPECT_EQ(byAddress.take(), bytes);
    EXPECT_EQ(bytes, hexBytes("0a 33 0b 2e 73 70 61 6e 09 6e 61 6d 65 09 73 70 61 6e 0b 64 65 6c 74 61 06 05 2e 63 04 03 04 01"
                              "0a 01 06 08 04 03 04 01  0a 01 06 08 04 03 04 01"
                              "0a 01 06 07 2e 64 31 04 03 04 01  0a 01 06 07 2e 64 32 04 03 04 01"));
}

// Records of constant names after their first begin with cached bytes: they must be the bytes
// a full write makes, across buffer ends, with objects in the value taking their indices after
// the record's, after the tables were cleared, and with times of every width.
TEST(TelemetryEncodingTest, CachedRecordHeadsWriteWhatAFullWriteWould)
{
    static const char* const kNames[] = {".rend.a", ".rend.b", ".tlm.c"};
    struct Stream {
        TelemetryCodecContext context;
        testing::CollectingSink sink;
        TelemetryWriter writer {context, sink, TelemetryWriter::kMinimumLength};
        std::vector<uint8_t> all()
        {
            std::vector<uint8_t> bytes = sink.all;
            bytes.insert(bytes.end(), writer.bufferedBytes(), writer.bufferedBytes() + writer.buffered());
            return bytes;
        }
    };
    auto* child = new TelemetryArray(true);
    auto* parent = new TelemetryArray(true);
    parent->dense().push_back(TelemetryValue::shared(TelemetryValue::kArray, child));
    parent->dense().push_back(TelemetryValue::shared(TelemetryValue::kArray, child));
    child->release();
    const TelemetryValue tree = TelemetryValue::adopt(TelemetryValue::kArray, parent);
    TelemetryRecordValue treeValue;
    treeValue.form = TelemetryRecordValue::kValue;
    treeValue.value = &tree;
    const TelemetryRecordValue half = TelemetryRecordValue::ofDouble(0.5);

    Stream cached;
    Stream full;
    for (Stream* stream : {&cached, &full}) {
        const bool constant = stream == &cached;
        for (int i = 0; i < 300; ++i) {
            if (i == 150)
                stream->context.writeTables().clearAll();
            // The full write's names are copies: found by their text, never by address.
            std::string copy = kNames[i % 3];
            const TelemetryRecordName name(constant ? kNames[i % 3] : copy.c_str(), constant);
            // Some times take four U29 bytes, some a double.
            const uint64_t time = uint64_t(i) * 977 * (i % 5 == 0 ? 10007 : i % 7 == 0 ? 11 : 1);
            switch (i % 4) {
            case 0: {
                TelemetrySpanRecord record(name, time, i);
                record.writeRecord(stream->writer);
                break;
            }
            case 1: {
                TelemetryTimeRecord record(name, time);
                record.writeRecord(stream->writer);
                break;
            }
            case 2: {
                TelemetryValueRecord record(name, treeValue);
                record.writeRecord(stream->writer);
                break;
            }
            default: {
                TelemetrySpanValueRecord record(name, time, 1, half);
                record.writeRecord(stream->writer);
                break;
            }
            }
        }
    }
    EXPECT_GT(cached.sink.writes.size(), 10u);
    EXPECT_EQ(cached.all(), full.all());
}

TEST(TelemetryEncodingTest, ObjectTableLastsOneTopLevelValueAndTransientsAreInline)
{
    EncodedStream stream;
    auto* child = new TelemetryArray(true);
    auto* parent = new TelemetryArray(true);
    parent->dense().push_back(TelemetryValue::shared(TelemetryValue::kArray, child));
    parent->dense().push_back(TelemetryValue::shared(TelemetryValue::kArray, child));
    TelemetryValue holder = TelemetryValue::adopt(TelemetryValue::kArray, parent);
    stream.writer.writeValue(holder);
    EXPECT_EQ(stream.take(), hexBytes("09 05 01  09 01 01  09 02"));
    // A second top-level value writes the child in full again.
    stream.writer.writeValue(TelemetryValue::shared(TelemetryValue::kArray, child));
    EXPECT_EQ(stream.take(), hexBytes("09 01 01"));
    child->release();

    // A byte array over the caller's bytes only reserves its index: the next one is index 1.
    const uint8_t bytes[] = {7, 8};
    auto* borrowed = new TelemetryByteArray(bytes, 2, false);
    auto* array = new TelemetryArray(true);
    array->dense().push_back(TelemetryValue::adopt(TelemetryValue::kByteArray, borrowed));
    array->dense().push_back(TelemetryValue::shared(TelemetryValue::kByteArray, borrowed));
    stream.writer.writeValue(TelemetryValue::adopt(TelemetryValue::kArray, array));
    EXPECT_EQ(stream.take(), hexBytes("09 05 01  0c 05 07 08  0c 05 07 08"));
}

TEST(TelemetryEncodingTest, DynamicTraitsWithoutMembersEndWithEmptyName)
{
    EncodedStream stream;
    auto traits = std::make_shared<TelemetryAnonymousTraits>("D", std::vector<std::string> {}, true);
    traits->setSelf(traits);
    auto* object = new TelemetryGenericObject(traits);
    stream.writer.writeValue(TelemetryValue::adopt(TelemetryValue::kObject, object));
    EXPECT_EQ(stream.take(), hexBytes("0a 0b 03 44 01"));
}

TEST(TelemetryEncodingTest, WriteLargerThanBufferFlushesHeldBytesThenGoesStraightThrough)
{
    TelemetryCodecContext context;
    testing::CollectingSink sink;
    TelemetryWriter writer(context, sink, 1024);
    std::vector<uint8_t> hundred(100, 1), big(5000, 2), small(10, 3);
    writer.write(hundred.data(), 100);
    writer.write(big.data(), 5000);
    ASSERT_EQ(sink.writes.size(), 2u);
    EXPECT_EQ(sink.writes[0], hundred);
    EXPECT_EQ(sink.writes[1], big);
    EXPECT_EQ(writer.buffered(), 0u);

    writer.write(hundred.data(), 100);
    writer.write(big.data(), 924);
    EXPECT_EQ(sink.writes.size(), 2u) << "exactly full stays buffered";
    writer.write(small.data(), 10);
    ASSERT_EQ(sink.writes.size(), 3u);
    EXPECT_EQ(sink.writes[2].size(), 1024u);
    EXPECT_EQ(writer.buffered(), 10u);
}

TEST(TelemetryEncodingTest, RequestedLengthIsClampedAndShrinkingHandsOnWhatNoLongerFits)
{
    TelemetryCodecContext context;
    testing::CollectingSink sink;
    TelemetryWriter writer(context, sink);
    writer.setRequestedLength(100);
    EXPECT_EQ(writer.capacity(), 256u);
    EXPECT_EQ(writer.requestedLength(), 100u);
    writer.setRequestedLength(2000000);
    EXPECT_EQ(writer.capacity(), 1048576u);

    std::vector<uint8_t> bytes(300, 4);
    writer.write(bytes.data(), 300);
    writer.setRequestedLength(256);
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0], bytes);
    writer.write(bytes.data(), 10);
    writer.setRequestedLength(4096);
    EXPECT_EQ(writer.buffered(), 10u) << "bytes that fit move to the new buffer";
}

// Reads messages when a feed fills the ring, as the connection does.
struct Decoder final : TelemetryDataAvailable {
    TelemetryCodecContext context;
    TelemetryReader reader {context, this};
    std::vector<uint32_t> capacities;
    std::vector<TelemetrySerializable*> messages;

    Decoder() { context.classRegistry().add(&TelemetryRecordTraits::request()); }
    ~Decoder()
    {
        for (TelemetrySerializable* message : messages)
            message->release();
    }
    void dataAvailable() override
    {
        drain();
        capacities.push_back(reader.capacity());
    }
    void drain()
    {
        while (TelemetrySerializable* message = reader.readMessage())
            messages.push_back(message);
    }
    void feed(const std::vector<uint8_t>& bytes) { reader.feed(bytes.data(), uint32_t(bytes.size())); }
};

std::vector<uint8_t> encodeRequest(const char* method, TelemetryValue param, bool withId, int32_t id = 0)
{
    EncodedStream stream;
    auto traits = std::make_shared<TelemetryAnonymousTraits>(".request", std::vector<std::string> {"method", "params", "id"}, false);
    traits->setSelf(traits);
    auto* request = new TelemetryGenericObject(traits);
    request->sealed()[0] = TelemetryValue::string(method);
    auto* params = new TelemetryArray(true);
    params->dense().push_back(std::move(param));
    request->sealed()[1] = TelemetryValue::adopt(TelemetryValue::kArray, params);
    request->sealed()[2] = withId ? TelemetryValue::integer(id) : TelemetryValue::null();
    stream.writer.writeValue(TelemetryValue::adopt(TelemetryValue::kObject, request));
    return stream.take();
}

TEST(TelemetryDecodingTest, RequestSplitInTwoDecodesOnceWhole)
{
    Decoder decoder;
    std::vector<uint8_t> bytes = encodeRequest(".metric.enable", TelemetryValue::string(".rend"), true, 7);
    std::vector<uint8_t> second = encodeRequest(".metric.enable", TelemetryValue::string(".tlm"), false);
    bytes.insert(bytes.end(), second.begin(), second.end() - 3);
    const size_t half = bytes.size() / 3;
    decoder.feed({bytes.begin(), bytes.begin() + half});
    decoder.drain();
    EXPECT_TRUE(decoder.messages.empty());
    decoder.feed({bytes.begin() + half, bytes.end()});
    decoder.drain();
    ASSERT_EQ(decoder.messages.size(), 1u);
    auto* request = static_cast<TelemetryRequest*>(decoder.messages[0]);
    ASSERT_EQ(request->traits(), &TelemetryRecordTraits::request());
    EXPECT_EQ(request->method(), ".metric.enable");
    EXPECT_TRUE(request->hasId());
    EXPECT_EQ(request->id(), 7);
    ASSERT_NE(request->params(), nullptr);
    EXPECT_STREQ(request->params()->dense().at(0).asString(), ".rend");

    // The second request, written with the first's strings by reference, waits for its tail.
    decoder.feed({second.end() - 3, second.end()});
    decoder.drain();
    ASSERT_EQ(decoder.messages.size(), 2u);
    auto* without = static_cast<TelemetryRequest*>(decoder.messages[1]);
    EXPECT_FALSE(without->hasId());
    EXPECT_STREQ(without->params()->dense().at(0).asString(), ".tlm");
}

TEST(TelemetryDecodingTest, LargeRequestGrowsTheRing)
{
    Decoder decoder;
    const std::string method(2980, 'm');
    std::vector<uint8_t> bytes = encodeRequest(method.c_str(), TelemetryValue::integer(1), true, 1);
    ASSERT_GT(bytes.size(), 2048u);
    ASSERT_LT(bytes.size(), 4096u);
    decoder.feed(bytes);
    EXPECT_EQ(decoder.capacities, (std::vector<uint32_t> {2048, 4096}));
    decoder.drain();
    ASSERT_EQ(decoder.messages.size(), 1u);
    EXPECT_EQ(static_cast<TelemetryRequest*>(decoder.messages[0])->method(), method);
    EXPECT_FALSE(decoder.reader.fatal());
}

TEST(TelemetryDecodingTest, MalformedOrOversizedInputIsFatal)
{
    const std::vector<uint8_t> good = encodeRequest(".x", TelemetryValue::integer(1), true, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"class name refers to string 1, never sent", hexBytes("0a 03 02")},
        {"traits reference to nothing", hexBytes("0a 05")},
        {"object reference in a fresh message", hexBytes("0a 00")},
        {"marker 18", hexBytes("12")},
        {"nesting past 256", [] {
             std::vector<uint8_t> deep;
             for (int i = 0; i < 300; ++i)
                 deep.insert(deep.end(), {0x09, 0x03, 0x01});
             return deep;
         }()},
    };
    for (const Case& c : cases) {
        Decoder decoder;
        decoder.feed(c.bytes);
        decoder.feed(good);
        decoder.drain();
        EXPECT_TRUE(decoder.reader.fatal()) << c.what;
        EXPECT_TRUE(decoder.messages.empty()) << c.what;
    }

    // One message that never completes within 1 MiB.
    Decoder decoder;
    std::vector<uint8_t> huge = hexBytes("06 80 c0 80 01");
    huge.resize(1048576 + 10, 'x');
    decoder.feed(huge);
    EXPECT_TRUE(decoder.reader.fatal());
    EXPECT_EQ(decoder.reader.capacity(), 1048576u);
}

TEST(TelemetryDecodingTest, CountsBeyondTheBytesThereWaitInsteadOfAllocating)
{
    // Announced sizes of 2^27 elements or bytes, with a few bytes behind them.
    const char* cases[] = {"09 ff ff ff ff 01", "0c ff ff ff ff", "0f ff ff ff ff 00", "11 ff ff ff ff 00",
                           "0a 83 ff ff ff 01", "10 ff ff ff ff 00 01", "05 00 00"};
    for (const char* hex : cases) {
        Decoder decoder;
        decoder.feed(hexBytes(hex));
        decoder.drain();
        EXPECT_FALSE(decoder.reader.fatal()) << hex;
        EXPECT_EQ(decoder.reader.bytesAvailable(), hexBytes(hex).size()) << hex << ": an incomplete value waits";
    }
}

TEST(TelemetryDecodingTest, UnknownMembersAreSkippedAndDuplicateDictionaryKeysMerge)
{
    EncodedStream stream;
    auto traits = std::make_shared<TelemetryAnonymousTraits>(".request", std::vector<std::string> {"extra", "method", "id"}, true);
    traits->setSelf(traits);
    auto* request = new TelemetryGenericObject(traits);
    auto* dictionary = new TelemetryDictionary(false);
    dictionary->set(TelemetryValue::integer(1), TelemetryValue::integer(2));
    request->sealed()[0] = TelemetryValue::adopt(TelemetryValue::kDictionary, dictionary);
    request->sealed()[1] = TelemetryValue::string(".m");
    request->sealed()[2] = TelemetryValue::integer(3);
    request->dynamicMembers().emplace_back("more", TelemetryValue::string("x"));
    stream.writer.writeValue(TelemetryValue::adopt(TelemetryValue::kObject, request));
    Decoder decoder;
    decoder.feed(stream.take());
    decoder.drain();
    ASSERT_EQ(decoder.messages.size(), 1u);
    auto* decoded = static_cast<TelemetryRequest*>(decoder.messages[0]);
    EXPECT_EQ(decoded->method(), ".m");
    EXPECT_EQ(decoded->id(), 3);

    // Keys undefined and null are one key; the last value stays.
    Decoder keys;
    keys.feed(hexBytes("0a 13 03 43 03 64  11 05 00  00 04 01  01 04 02"));
    keys.drain();
    ASSERT_EQ(keys.messages.size(), 1u);
    auto* holder = static_cast<TelemetryGenericObject*>(keys.messages[0]);
    auto* decodedDictionary = static_cast<TelemetryDictionary*>(holder->sealed()[0].asObject());
    ASSERT_NE(decodedDictionary, nullptr);
    EXPECT_EQ(decodedDictionary->entryCount(), 1u);
    EXPECT_EQ(decodedDictionary->get(TelemetryValue::null())->asInteger(), 2);
}

TEST(TelemetryDecodingTest, SelfReferenceDiesWithItsLastOutsideReference)
{
    EncodedStream stream;
    auto traits = std::make_shared<TelemetryAnonymousTraits>("Loop", std::vector<std::string> {"self", "pair"}, false);
    traits->setSelf(traits);
    auto* loop = new TelemetryGenericObject(traits);
    auto* pair = new TelemetryArray(true);
    loop->sealed()[0] = TelemetryValue::shared(TelemetryValue::kObject, loop);
    loop->sealed()[1] = TelemetryValue::adopt(TelemetryValue::kArray, pair);
    pair->dense().push_back(TelemetryValue::shared(TelemetryValue::kObject, loop));
    stream.writer.writeValue(TelemetryValue::shared(TelemetryValue::kObject, loop));
    loop->releaseChildren();
    loop->release();

    Decoder decoder;
    decoder.feed(stream.take());
    decoder.drain();
    ASSERT_EQ(decoder.messages.size(), 1u);
    auto* decoded = static_cast<TelemetryGenericObject*>(decoder.messages[0]);
    EXPECT_EQ(decoded->sealed()[0].asObject(), decoded);
    auto* decodedPair = static_cast<TelemetryArray*>(decoded->sealed()[1].asObject());
    EXPECT_EQ(decodedPair->dense().at(0).asObject(), decoded);
    ASSERT_NE(decoded->cycleGroup(), nullptr);
    // A second outside reference keeps the cycle alive when the first goes.
    TelemetryValue kept = TelemetryValue::shared(TelemetryValue::kArray, decodedPair);
    decoder.messages.clear();
    decoded->release();
    EXPECT_EQ(static_cast<TelemetryArray*>(kept.asObject())->dense().at(0).asObject(), decoded);
    // The leak check of the run sees whether the last release freed both.
}

TEST(TelemetryDecodingTest, RandomTreesReadBackEqual)
{
    std::mt19937 random(140);
    for (int round = 0; round < 200; ++round) {
        TelemetryValue tree = testing::wrapInObject(testing::randomTree(random, 4));
        const std::string expected = testing::describe(tree);
        EncodedStream stream;
        stream.writer.writeValue(tree);
        stream.writer.writeValue(tree);
        const std::vector<uint8_t> bytes = stream.take();
        Decoder decoder;
        // In chunks of random sizes, as a socket delivers them.
        for (size_t at = 0; at < bytes.size();) {
            const size_t chunk = std::min<size_t>(bytes.size() - at, 1 + random() % 64);
            decoder.feed({bytes.begin() + long(at), bytes.begin() + long(at + chunk)});
            decoder.drain();
            at += chunk;
        }
        ASSERT_EQ(decoder.messages.size(), 2u) << expected;
        for (TelemetrySerializable* message : decoder.messages) {
            TelemetryValue decoded = TelemetryValue::shared(TelemetryValue::kObject, message);
            ASSERT_EQ(testing::describe(decoded), expected);
        }
    }
}

} // namespace
} // namespace diag
