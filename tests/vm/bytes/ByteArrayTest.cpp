#include "support/TestCore.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3TypeHook.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArray.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/types/Toplevel.h"

#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

#include <zlib.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vm;

namespace {

// A toplevel with a platform side of its own: "pair" names code page 1201, text in
// other character sets travels as one byte per character, the system text hook is
// switched on, and encoding 0 is a one-byte object format.
class PlatformToplevel : public Toplevel {
public:
    explicit PlatformToplevel(VMCore* core) : Toplevel(core, nullptr) {}

    int32_t charsetCodePage(String* name) override { return name->equalsLatin1("pair") ? 1201 : 0; }
    String* readMultiByte(int32_t codePage, uint32_t length, DataInput& input) override
    {
        codePages.push_back(codePage);
        std::string bytes(length, '\0');
        input.read(bytes.data(), length);
        return core()->newStringLatin1(bytes.c_str(), int32_t(length));
    }
    void writeMultiByte(int32_t codePage, String* value, DataOutput& output) override
    {
        codePages.push_back(codePage);
        for (int32_t i = 0; i < value->length(); ++i)
            output.writeByte(int32_t(value->charAt(i)));
    }
    String* decodeSystemText(const char* text) override
    {
        systemTexts.emplace_back(text);
        return systemText ? core()->newStringLatin1("system") : nullptr;
    }
    Atom readObject(uint32_t encoding, DataInput& input) override
    {
        if (encoding >= DataIOBase::kAmf3)
            return Toplevel::readObject(encoding, input);
        return input.readUnsignedByte() == 0x05 ? kNullObjectAtom : kUndefinedAtom;
    }
    void writeObject(uint32_t encoding, DataOutput& output, Atom value) override
    {
        if (encoding >= DataIOBase::kAmf3)
            Toplevel::writeObject(encoding, output, value);
        else
            output.writeByte(0x05);
    }

    bool systemText = false;
    std::vector<int32_t> codePages;
    std::vector<std::string> systemTexts;
};

class ByteArrayTest : public vmtest::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        toplevel = Toplevel::create(core, nullptr);
    }

    // The text of the error thrown by work, empty when none.
    std::string errorOf(const std::function<void()>& work)
    {
        TryFrame frame(core);
        frame.catchAction = TryFrame::kCatchHere;
        try {
            work();
            frame.leave();
            return "";
        } catch (const ScriptUnwind&) {
            frame.beginCatch();
            return text(core->atomToString(core->currentException->value));
        }
    }
    static std::string text(String* s)
    {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i) {
            uint32_t c = s->charAt(i);
            out += c < 0x80 ? char(c) : '?';
        }
        return out;
    }
    static std::vector<uint8_t> bytesOf(const ByteArray& array)
    {
        return std::vector<uint8_t>(array.data(), array.data() + array.length());
    }
    void fill(ByteArray& array, const std::vector<uint8_t>& bytes)
    {
        array.write(bytes.data(), uint32_t(bytes.size()));
        array.setPosition(0);
    }
    String* str(const char* s) { return core->newStringLatin1(s); }

    Toplevel* toplevel = nullptr;
};

TEST_F(ByteArrayTest, GrowthRules)
{
    ByteArray a(toplevel);
    a.writeByte(1);
    EXPECT_EQ(a.capacity(), 4096u);
    ByteArray b(toplevel);
    b.setLengthFromScript(10);
    EXPECT_EQ(b.capacity(), 10u);
    b.setLength(5000);
    EXPECT_EQ(b.capacity(), 5000u);
    b.setLength(5001);
    EXPECT_EQ(b.capacity(), 10000u);

    ByteArray large(toplevel);
    large.setLengthFromScript(30000000);
    EXPECT_EQ(large.capacity(), 50331648u);
    large.clear();

    // Shrinking keeps the bytes; growing within the capacity shows them again.
    ByteArray c(toplevel);
    for (int i = 0; i < 100; ++i)
        c.writeByte(i);
    c.setLengthFromScript(10);
    EXPECT_EQ(c.position(), 10u);
    c.setLengthFromScript(100);
    EXPECT_EQ(c.data()[50], 50);

    ByteArray d(toplevel);
    d.setPosition(4);
    EXPECT_NE(errorOf([&] { d.readByte(); }).find("2030"), std::string::npos);
    d.writeByte(7);
    EXPECT_EQ(bytesOf(d), (std::vector<uint8_t> {0, 0, 0, 0, 7}));
    EXPECT_NE(errorOf([&] { d.ensureCapacity(0xFFFFE000u); }).find("1000"), std::string::npos);
}

TEST_F(ByteArrayTest, TypedReadsAndWritesInBothByteOrders)
{
    ByteArray a(toplevel);
    a.writeInt(1);
    a.writeShort(0x12345);
    a.endian = DataIOBase::kLittleEndian;
    a.writeInt(1);
    a.writeDouble(1.5);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> {0, 0, 0, 1, 0x23, 0x45, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));

    ByteArray b(toplevel);
    fill(b, {0xFF, 0xFE, 0xFF, 0xFE});
    EXPECT_EQ(b.readShort(), -2);
    EXPECT_EQ(b.readUnsignedShort(), 65534u);
    b.setPosition(0);
    EXPECT_EQ(b.readInt(), int32_t(0xFFFEFFFE));
    EXPECT_NE(errorOf([&] { b.readByte(); }).find("2030"), std::string::npos);
    b.setPosition(2);
    EXPECT_NE(errorOf([&] { b.readInt(); }).find("2030"), std::string::npos);
    EXPECT_EQ(b.position(), 2u);

    ByteArray f(toplevel);
    f.writeFloat(0.1);
    f.setPosition(0);
    EXPECT_EQ(f.readFloat(), double(0.1f));
}

TEST_F(ByteArrayTest, Utf8ReadsAndWrites)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t count;
        std::string text;
    };
    for (const Case& c : std::vector<Case> {{{0x61, 0, 0x62, 0x63, 0x64}, 5, "a"},
                                            {{0xEF, 0xBB, 0xBF}, 3, ""},
                                            {{0xEF, 0xBB, 0xBF, 0x41}, 4, "A"}}) {
        ByteArray a(toplevel);
        fill(a, c.bytes);
        EXPECT_EQ(text(a.readUTFBytes(c.count)), c.text);
        EXPECT_EQ(a.position(), c.count);
    }
    ByteArray le(toplevel);
    fill(le, {2, 0, 0x68, 0x69});
    le.endian = DataIOBase::kLittleEndian;
    EXPECT_EQ(text(le.readUTF()), "hi");

    ByteArray w(toplevel);
    std::string longText(65535, 'x');
    w.writeUTF(str(longText.c_str()));
    EXPECT_EQ(w.length(), 65537u);
    longText += 'x';
    EXPECT_NE(errorOf([&] { w.writeUTF(str(longText.c_str())); }).find("2006"), std::string::npos);
    EXPECT_EQ(w.length(), 65537u);
}

TEST_F(ByteArrayTest, ByteRanges)
{
    ByteArray source(toplevel);
    fill(source, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    ByteArray out(toplevel);
    out.writeBytes(source, 3, 0);
    EXPECT_EQ(bytesOf(out), (std::vector<uint8_t> {3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(errorOf([&] { out.writeBytes(source, 12, 1); }).find("2006"), std::string::npos);
    EXPECT_NE(errorOf([&] { out.writeBytes(source, 12, 0); }).find("2006"), std::string::npos);
    out.writeBytes(source, 10, 0);
    EXPECT_EQ(out.length(), 7u);

    ByteArray target(toplevel);
    ByteArray empty(toplevel);
    empty.readBytes(target, 0, 0);
    EXPECT_EQ(target.length(), 0u);
    source.setPosition(0);
    source.readBytes(target, 10, 5);
    EXPECT_EQ(target.length(), 15u);
    EXPECT_EQ(target.data()[9], 0);
    EXPECT_EQ(target.data()[14], 4);
    EXPECT_EQ(target.position(), 0u);

    // Writing a range of the array into itself survives the growth.
    source.setPosition(10);
    source.writeBytes(source, 0, 0);
    EXPECT_EQ(source.length(), 20u);
    EXPECT_EQ(source.data()[19], 9);
}

TEST_F(ByteArrayTest, ToStringByteOrderMarks)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    for (const Case& c : std::vector<Case> {{{0xEF, 0xBB, 0xBF, 0x41}, "A"},
                                            {{0xFF, 0xFE, 0x41, 0x00}, "A"},
                                            {{0xFE, 0xFF, 0x00, 0x41, 0x00}, "A"},
                                            {{0x41, 0x42}, "AB"}}) {
        ByteArray a(toplevel);
        fill(a, c.bytes);
        EXPECT_EQ(text(a.toString()), c.text);
    }
}

TEST_F(ByteArrayTest, TextAndObjectsGoThroughTheToplevelHooks)
{
    auto* platform = new (collector, gc::GC::kContainsPointers | gc::GC::kZero) PlatformToplevel(core);
    ByteArray a(platform);
    a.writeMultiByte(str("hi"), str("pair"));
    a.writeMultiByte(str("x"), str("unknown"));
    a.writeObject(kNullObjectAtom);
    a.objectEncoding = DataIOBase::kAmf0;
    a.writeObject(kNullObjectAtom);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> {'h', 'i', 'x', 0x01, 0x05}));
    a.setPosition(0);
    EXPECT_NE(errorOf([&] { a.readMultiByte(6, str("pair")); }).find("2030"), std::string::npos);
    EXPECT_EQ(a.position(), 0u) << "the count is checked before the toplevel reads";
    EXPECT_EQ(text(a.readMultiByte(3, str("pair"))), "hix");
    a.objectEncoding = DataIOBase::kAmf3;
    EXPECT_EQ(a.readObject(), kNullObjectAtom);
    a.objectEncoding = DataIOBase::kAmf0;
    EXPECT_EQ(a.readObject(), kNullObjectAtom);
    EXPECT_EQ(platform->codePages, (std::vector<int32_t> {1201, 0, 1201}));

    // Text without a byte-order mark is offered NUL-terminated; marked text never is.
    ByteArray plain(platform);
    fill(plain, {'A', 'B'});
    EXPECT_EQ(text(plain.toString()), "AB");
    platform->systemText = true;
    EXPECT_EQ(text(plain.toString()), "system");
    ByteArray terminated(platform);
    fill(terminated, {'C', 0});
    terminated.toString();
    ByteArray marked(platform);
    fill(marked, {0xEF, 0xBB, 0xBF, 'D'});
    EXPECT_EQ(text(marked.toString()), "D");
    EXPECT_EQ(platform->systemTexts, (std::vector<std::string> {"AB", "AB", "C"}));
}

TEST_F(ByteArrayTest, ScriptSettingsChecks)
{
    ByteArray a(toplevel);
    EXPECT_EQ(text(a.endianName()), "bigEndian");
    EXPECT_NE(errorOf([&] { a.setEndianName(str("LITTLEENDIAN")); }).find("2008"), std::string::npos);
    EXPECT_NE(errorOf([&] { a.setEndianName(nullptr); }).find("2007"), std::string::npos);
    a.setEndianName(str("littleEndian"));
    EXPECT_EQ(a.endian, 1);
    EXPECT_NE(errorOf([&] { a.setObjectEncoding(1); }).find("2008"), std::string::npos);
    a.makeShareable();
    EXPECT_TRUE(a.isShareable());

    EXPECT_NE(errorOf([&] { a.atomicCompareAndSwapIntAt(0, 0, 1); }).find("1506"), std::string::npos);
    a.setLength(8);
    EXPECT_NE(errorOf([&] { a.atomicCompareAndSwapIntAt(2, 0, 1); }).find("1506"), std::string::npos);
    EXPECT_EQ(a.atomicCompareAndSwapIntAt(4, 0, 9), 0u);
    EXPECT_EQ(a.atomicCompareAndSwapIntAt(4, 0, 5), 9u);
    EXPECT_EQ(a.atomicCompareAndSwapLength(3, 100), 8u);
    EXPECT_EQ(a.length(), 8u);
    EXPECT_EQ(a.atomicCompareAndSwapLength(8, 100), 8u);
    EXPECT_EQ(a.length(), 100u);
}

TEST_F(ByteArrayTest, ZlibAndDeflateMatchReferenceBytes)
{
    // python3: zlib.compressobj(9, zlib.DEFLATED, 15, 8) of "hello hello hello hello", and with -15.
    const std::vector<uint8_t> zlibBytes {0x78, 0xda, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x57, 0xc8, 0x40,
                                          0x27, 0x01, 0x68, 0x03, 0x08, 0xb1};
    const std::vector<uint8_t> plain {'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o', ' ',
                                      'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o'};
    ByteArray a(toplevel);
    fill(a, plain);
    a.compress(ByteArray::kZlib);
    EXPECT_EQ(bytesOf(a), zlibBytes);
    EXPECT_EQ(a.position(), a.length());
    a.uncompress(ByteArray::kZlib);
    EXPECT_EQ(bytesOf(a), plain);
    EXPECT_EQ(a.position(), 0u);

    a.compress(ByteArray::kDeflate);
    EXPECT_EQ(bytesOf(a), std::vector<uint8_t>(zlibBytes.begin() + 2, zlibBytes.end() - 4));
    a.uncompress(ByteArray::kDeflate);
    EXPECT_EQ(bytesOf(a), plain);

    ByteArray empty(toplevel);
    empty.compress(ByteArray::kZlib);
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_NE(errorOf([&] { a.algorithmNamed(str("gzip")); }).find("2058"), std::string::npos);
}

TEST_F(ByteArrayTest, FailedInflationLeavesTheArrayAsItWas)
{
    ByteArray a(toplevel);
    fill(a, {1, 2, 3, 4, 5});
    a.setPosition(2);
    EXPECT_NE(errorOf([&] { a.uncompress(ByteArray::kZlib); }).find("2058"), std::string::npos);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> {1, 2, 3, 4, 5}));
    EXPECT_EQ(a.position(), 2u);

    // A truncated stream has no end: also IOError, contents kept.
    ByteArray t(toplevel);
    std::vector<uint8_t> zeros(20000, 0);
    fill(t, zeros);
    t.compress(ByteArray::kZlib);
    std::vector<uint8_t> packed = bytesOf(t);
    t.setLength(t.length() - 6);
    EXPECT_NE(errorOf([&] { t.uncompress(ByteArray::kZlib); }).find("2058"), std::string::npos);
    EXPECT_EQ(t.length(), packed.size() - 6);
}

TEST_F(ByteArrayTest, InflationStopsAtTheHeapLimit)
{
    // 64 MiB of zeros compress to a few dozen KiB; the heap allows far less.
    std::vector<uint8_t> zeros(64u << 20, 0);
    uLongf packedSize = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), uLong(zeros.size()), 9), Z_OK);
    packed.resize(packedSize);
    gc::HeapSettings& settings = gc::GCHeap::instance()->settings();
    int64_t saved = settings.hardLimit;
    settings.hardLimit = int64_t(gc::GCHeap::instance()->totalWithExternal() + 2048);
    ByteArray a(toplevel);
    fill(a, packed);
    std::string error = errorOf([&] { a.uncompress(ByteArray::kZlib); });
    settings.hardLimit = saved;
    EXPECT_NE(error.find("1000"), std::string::npos);
    EXPECT_EQ(bytesOf(a), packed);
}

TEST_F(ByteArrayTest, LzmaHeaderAndRoundTrip)
{
    ByteArray a(toplevel);
    fill(a, {'a', 'b', 'c'});
    a.compress(ByteArray::kLzma);
    std::vector<uint8_t> packed = bytesOf(a);
    ASSERT_GT(packed.size(), 13u);
    EXPECT_EQ(packed[0], 0x5D);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin() + 1, packed.begin() + 13),
              (std::vector<uint8_t> {0x00, 0x00, 0x10, 0x00, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a.position(), a.length());
    a.uncompress(ByteArray::kLzma);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> {'a', 'b', 'c'}));
    EXPECT_EQ(a.position(), 0u);

    ByteArray small(toplevel);
    fill(small, std::vector<uint8_t>(12, 0x5D));
    small.uncompress(ByteArray::kLzma);
    EXPECT_EQ(small.length(), 12u);

    // A declared size the stream does not deliver: IOError, array unchanged.
    packed[5] = 4;
    ByteArray lying(toplevel);
    fill(lying, packed);
    EXPECT_NE(errorOf([&] { lying.uncompress(ByteArray::kLzma); }).find("2058"), std::string::npos);
    EXPECT_EQ(bytesOf(lying), packed);
    packed[9] = 1;
    ByteArray huge(toplevel);
    fill(huge, packed);
    EXPECT_NE(errorOf([&] { huge.uncompress(ByteArray::kLzma); }).find("1000"), std::string::npos);
}

TEST_F(ByteArrayTest, NotOwnedBytesAreCopiedOnWrite)
{
    static const uint8_t symbol[] = {1, 2, 3, 4};
    ByteArray a(toplevel);
    a.attachNotOwned(symbol, 4);
    EXPECT_EQ(a.ownedCapacity(), 0u);
    a.writeByte(9);
    EXPECT_EQ(symbol[0], 1);
    EXPECT_EQ(bytesOf(a), (std::vector<uint8_t> {9, 2, 3, 4}));
    EXPECT_EQ(a.capacity(), 4096u);
}

// --- AMF3 ---

std::vector<uint8_t> amf(ByteArrayTest* test, Toplevel* toplevel, const std::function<void(Amf3Writer&)>& work)
{
    (void)test;
    ByteArray out(toplevel);
    Amf3Writer writer(toplevel, out);
    work(writer);
    return std::vector<uint8_t>(out.data(), out.data() + out.length());
}

TEST_F(ByteArrayTest, Amf3PrimitiveEncodings)
{
    struct Case {
        Atom value;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases {
        {core->intToAtom(1), {0x04, 0x01}},
        {core->intToAtom(-1), {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {core->intToAtom(268435455), {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
        {core->intToAtom(268435456), {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {core->doubleToAtom(1.5), {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {core->emptyString()->toAtom(), {0x06, 0x01}},
        {kUndefinedAtom, {0x00}},
        {kNullObjectAtom, {0x01}},
        {kTrueAtom, {0x03}},
        {kFalseAtom, {0x02}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amf(this, toplevel, [&](Amf3Writer& w) { w.writeValue(c.value); }), c.bytes);
        ByteArray in(toplevel);
        fill(in, c.bytes);
        Amf3Reader reader(toplevel, in);
        Atom back = reader.readValue();
        EXPECT_EQ(core->strictEquals(back, c.value), kTrueAtom) << int(c.bytes[0]);
        EXPECT_EQ(in.bytesAvailable(), 0u);
    }
    // Little-endian streams still get big-endian doubles.
    ByteArray out(toplevel);
    out.endian = DataIOBase::kLittleEndian;
    out.writeObject(core->doubleToAtom(1.5));
    EXPECT_EQ(out.data()[1], 0x3F);
}

TEST_F(ByteArrayTest, Amf3StringReferences)
{
    Atom a = str("a")->toAtom();
    auto bytes = amf(this, toplevel, [&](Amf3Writer& w) {
        w.writeValue(a);
        w.writeValue(a);
        w.writeValue(core->emptyString()->toAtom());
    });
    EXPECT_EQ(bytes, (std::vector<uint8_t> {0x06, 0x03, 0x61, 0x06, 0x00, 0x06, 0x01}));
    ByteArray in(toplevel);
    fill(in, bytes);
    Amf3Reader reader(toplevel, in);
    EXPECT_EQ(text(core->atomToString(reader.readValue())), "a");
    EXPECT_EQ(text(core->atomToString(reader.readValue())), "a");
    EXPECT_EQ(text(core->atomToString(reader.readValue())), "");
    EXPECT_NE(errorOf([&] { reader.readValue(); }).find("2030"), std::string::npos);
}

// Writes true as undefined and reads marker 0x07 as the string "doc".
class PlayerTypes : public Amf3TypeHook {
public:
    explicit PlayerTypes(String* doc) : doc(doc) {}
    bool writeValue(Amf3Writer& writer, Atom value) override
    {
        if (value != kTrueAtom)
            return false;
        writer.writeByte(0x00);
        return true;
    }
    bool readValue(Amf3Reader&, uint8_t marker, Atom& value) override
    {
        if (marker != 0x07)
            return false;
        value = doc->toAtom();
        return true;
    }
    String* doc;
};

TEST_F(ByteArrayTest, Amf3TypeHooksComeFirst)
{
    PlayerTypes hook(str("doc"));
    auto bytes = amf(this, toplevel, [&](Amf3Writer& w) {
        w.setTypeHook(&hook);
        w.writeValue(kTrueAtom);
        w.writeValue(kFalseAtom);
    });
    EXPECT_EQ(bytes, (std::vector<uint8_t> {0x00, 0x02}));
    ByteArray in(toplevel);
    fill(in, {0x07, 0x02});
    Amf3Reader reader(toplevel, in);
    reader.setTypeHook(&hook);
    EXPECT_EQ(text(core->atomToString(reader.readValue())), "doc");
    EXPECT_EQ(reader.readValue(), kFalseAtom);
}

TEST_F(ByteArrayTest, Amf3ReaderErrors)
{
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    for (const Case& c : std::vector<Case> {{{0x14}, "2006"},
                                            {{0x13, 0x03, 0x00}, "2004"},
                                            {{0x06, 0x02}, "2006"},
                                            {{0x06, 0x07, 0x61}, "2030"},
                                            {{0x09, 0xBF, 0xFF, 0xFF, 0xFF}, "2030"},
                                            {{0x0A, 0x05}, "2006"},
                                            {{0x0A, 0x07, 0x03, 0x41}, "2173"},
                                            {{0x04, 0x80}, "2030"},
                                            {{0x0C, 0x07, 0x61, 0x62, 0x63}, "2006"},
                                            {{}, "2030"}}) {
        ByteArray in(toplevel);
        fill(in, c.bytes);
        Amf3Reader reader(toplevel, in);
        EXPECT_NE(errorOf([&] { reader.readValue(); }).find(c.error), std::string::npos) << c.error;
    }
    EXPECT_NE(errorOf([&] {
        ByteArray out(toplevel);
        Amf3Writer writer(toplevel, out);
        writer.writeU29(0x20000000);
    }).find("2006"),
              std::string::npos);
    ByteArray stream(toplevel);
    stream.objectEncoding = 0;
    EXPECT_NE(errorOf([&] { stream.writeObject(kNullObjectAtom); }).find("1508"), std::string::npos);
}

} // namespace
