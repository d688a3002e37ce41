#include "legacy/Id3Reader.h"

#include "tools/id3dump/Id3Dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

namespace legacy {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes syncsafe(std::uint32_t value)
{
    return {std::uint8_t(value >> 21 & 0x7F), std::uint8_t(value >> 14 & 0x7F), std::uint8_t(value >> 7 & 0x7F), std::uint8_t(value & 0x7F)};
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A version 2.4 frame: identifier, flag bytes and the body as stored.
Bytes frame(const char* id, const Bytes& body, std::uint8_t status = 0, std::uint8_t format = 0)
{
    return bytes(id) + syncsafe(std::uint32_t(body.size())) + Bytes{status, format} + body;
}

Bytes tag(std::uint8_t major, std::uint8_t flags, const Bytes& frames)
{
    return bytes("ID3") + Bytes{major, 0, flags} + syncsafe(std::uint32_t(frames.size())) + frames;
}

// Every frame the reader gives, as "ID=text".
std::vector<std::string> frames(const Bytes& data)
{
    Id3Reader reader;
    std::vector<std::string> out;
    if (reader.readHeader(data.data(), std::int32_t(data.size())) <= 0)
        return out;
    const char* id = nullptr;
    const char* text = nullptr;
    while (reader.nextTextFrame(id, text))
        out.push_back(std::string(id) + "=" + text);
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    // The header line, the frames sorted (mutagen's listing is; the dump keeps tag order), then
    // the version 1 fields.
    std::vector<std::string> others;
    std::vector<std::string> frameLines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        (line.rfind("frame ", 0) == 0 ? frameLines : others).push_back(line);
    std::sort(frameLines.begin(), frameLines.end());
    if (!others.empty())
        frameLines.insert(frameLines.begin(), others.front());
    frameLines.insert(frameLines.end(), others.begin() + std::min<std::size_t>(1, others.size()), others.end());
    return frameLines;
}

TEST(Id3ReaderTest, EveryFixtureReadsAsMutagenReadsIt)
{
    std::ifstream list(ID3_FIXTURE_DIR "/fixtures.txt");
    ASSERT_TRUE(list) << "fixtures not made";
    int count = 0;
    for (std::string name; std::getline(list, name);) {
        std::ifstream mp3(ID3_FIXTURE_DIR "/" + name + ".mp3", std::ios::binary);
        std::ifstream expected(ID3_FIXTURE_DIR "/" + name + ".expected");
        ASSERT_TRUE(mp3 && expected) << name;
        const Bytes data{std::istreambuf_iterator<char>(mp3), std::istreambuf_iterator<char>()};
        const std::string want{std::istreambuf_iterator<char>(expected), std::istreambuf_iterator<char>()};
        EXPECT_EQ(lines(id3dump::dumpId3(data.data(), std::int64_t(data.size()))), lines(want)) << name;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(Id3ReaderTest, HeadersAreCheckedBeforeAnyFrame)
{
    Bytes announcing1000 = bytes("ID3") + Bytes{3, 0, 0} + syncsafe(990);
    announcing1000.resize(500, 0);
    struct Case {
        const char* what;
        Bytes data;
        std::int32_t size;
    };
    const Case cases[] = {
        {"experimental flag", tag(4, 0x20, Bytes(20, 0)), -1},
        {"footer flag", tag(4, 0x10, Bytes(20, 0)), 30},
        {"announces 1000, 500 given", announcing1000, 0},
        {"nine bytes", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0}, -1},
        {"no ID3", bytes("ID4") + Bytes(17, 0), -1},
        {"major 5", tag(5, 0, Bytes(20, 0)), -1},
        {"major 2", tag(2, 0, bytes("TT2") + Bytes{0, 0, 3, 0, 'A', 'B'}), 19},
    };
    for (const Case& entry : cases) {
        Id3Reader reader;
        EXPECT_EQ(reader.readHeader(entry.data.data(), std::int32_t(entry.data.size())), entry.size) << entry.what;
    }
    // Version 2.2 frames have three-letter identifiers: none is read.
    EXPECT_TRUE(frames(tag(2, 0, bytes("TT2") + Bytes{0, 0, 3, 0, 'A', 'B'})).empty());
}

TEST(Id3ReaderTest, TextFramesDecodeByTheirEncoding)
{
    struct Case {
        const char* what;
        Bytes frames;
        std::vector<std::string> read;
    };
    const Bytes inflatable = bytes("\x03zipped");
    Bytes deflated(64);
    uLongf deflatedLength = uLongf(deflated.size());
    compress(deflated.data(), &deflatedLength, inflatable.data(), uLong(inflatable.size()));
    deflated.resize(deflatedLength);
    const Case cases[] = {
        {"TXXX value after description", frame("TXXX", Bytes{0, 'a', 0, 'b'}), {"TXXX=b"}},
        {"UTF-16 big-endian mark", frame("TIT2", Bytes{1, 0xFE, 0xFF, 0x00, 0x41, 0x00, 0x00}), {"TIT2=A"}},
        {"UTF-16 little-endian mark", frame("TIT2", Bytes{1, 0xFF, 0xFE, 0x41, 0x00}), {"TIT2=A"}},
        {"UTF-16 without mark", frame("TIT2", Bytes{1, 0x00, 0xE9}), {"TIT2=\xC3\xA9"}},
        {"COMM text after its description", frame("COMM", Bytes{0, 'e', 'n', 'g', 'd', 0, 'h', 'i'}), {"COMM=hi"}},
        {"surrogate pair", frame("TIT2", Bytes{2, 0xD8, 0x3D, 0xDE, 0x00}), {"TIT2=\xF0\x9F\x98\x80"}},
        {"lone low surrogate kept", frame("TIT2", Bytes{2, 0xDE, 0x00}), {"TIT2=\xED\xB8\x80"}},
        {"unpaired high drops the next unit", frame("TIT2", Bytes{2, 0xD8, 0x3D, 0x00, 0x41, 0x00, 0x42}), {"TIT2=B"}},
        {"first of several strings", frame("TPE1", Bytes{3, 'x', 0, 'y'}), {"TPE1=x"}},
        {"link frame is a bare address", frame("WCOM", bytes("http://a/")), {"WCOM=http://a/"}},
        {"WXXX value is ISO-8859-1", frame("WXXX", Bytes{1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xE9}), {"WXXX=\xC3\xA9"}},
        {"encoding 4 skipped", frame("TIT2", Bytes{4, 'x'}) + frame("TALB", Bytes{0, 'y'}), {"TALB=y"}},
        {"other frames skipped", frame("APIC", Bytes{0, 1, 2}) + frame("TALB", Bytes{0, 'y'}), {"TALB=y"}},
        {"empty frame skipped", frame("TIT2", Bytes{}) + frame("TALB", Bytes{0, 'y'}), {"TALB=y"}},
        {"identifier 0 ends the walk", Bytes(10, 0) + frame("TALB", Bytes{0, 'y'}), {}},
        {"size past the tag ends the walk", bytes("TALB") + syncsafe(90) + Bytes{0, 0, 0, 'y'}, {}},
        {"unknown flag skipped", frame("TIT2", Bytes{0, 'x'}, 0x01) + frame("TALB", Bytes{0, 'y'}), {"TALB=y"}},
        {"encrypted skipped", frame("TIT2", Bytes{9, 0, 'x'}, 0, 0x04) + frame("TALB", Bytes{0, 'y'}), {"TALB=y"}},
        {"grouped", frame("TIT2", Bytes{7, 0, 'x'}, 0, 0x40), {"TIT2=x"}},
        {"unsynchronised, FF 00 00 is FF 00", frame("TIT2", Bytes{0, 0xFF, 0x00, 0x00, 'y'}, 0, 0x02), {"TIT2=\xC3\xBF"}},
        {"compressed", frame("TIT2", syncsafe(std::uint32_t(inflatable.size())) + deflated, 0, 0x09), {"TIT2=zipped"}},
        {"compressed to another length ends the walk", frame("TIT2", syncsafe(3) + deflated, 0, 0x09) + frame("TALB", Bytes{0, 'y'}), {}},
        {"inflated size beyond the limit ends the walk",
         frame("TIT2", syncsafe(std::uint32_t(Id3Reader::kMaxInflatedFrameBytes + 1)) + deflated, 0, 0x09), {}},
        {"not zlib ends the walk", frame("TIT2", syncsafe(4) + Bytes{1, 2, 3, 4}, 0, 0x09), {}},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(frames(tag(4, 0, entry.frames)), entry.read) << entry.what;
}

// Version 2.3 sizes are plain big-endian, and count the frame without unsynchronisation zeros.
TEST(Id3ReaderTest, Version3FramesTakeTheTagsUnsynchronisation)
{
    const Bytes body{0, 0xFF, 'a'};
    // Grouped (0x20): the group byte goes before the text.
    Bytes frames = bytes("TIT2") + Bytes{0, 0, 0, 3, 0, 0} + body + bytes("TALB") + Bytes{0, 0, 0, 3, 0, 0x20, 5, 0, 'z'};
    Bytes stored;
    for (std::uint8_t byte : frames) {
        stored.push_back(byte);
        if (byte == 0xFF)
            stored.push_back(0);
    }
    EXPECT_EQ(legacy::frames(tag(3, 0x80, stored)), (std::vector<std::string>{"TIT2=\xC3\xBF" "a", "TALB=z"}));
}

TEST(Id3ReaderTest, TrimmingRemovesTrailingBlanksAndAnswersTheOldLength)
{
    char text[] = "abc \t\r\n";
    EXPECT_EQ(trimTrailingBlanks(text), 7u);
    EXPECT_STREQ(text, "abc");
    char blank[] = " \n";
    EXPECT_EQ(trimTrailingBlanks(blank), 2u);
    EXPECT_STREQ(blank, "");
}

TEST(Id3ReaderTest, Version1TrackNeedsAZeroBefore)
{
    Bytes block(128, 0);
    std::memcpy(block.data(), "TAG", 3);
    std::memcpy(block.data() + 3, "Song\xE9  ", 7);
    std::memset(block.data() + 97, 'c', 28);
    block[125] = 0;
    block[126] = 7;
    block[127] = 12;
    Id3Version1 tag;
    ASSERT_TRUE(tag.read(Id3Version1::find(block.data(), 128)));
    EXPECT_EQ(tag.songName, "Song\xC3\xA9");
    EXPECT_TRUE(tag.hasTrack);
    EXPECT_EQ(tag.track, 7);
    EXPECT_EQ(tag.comment, std::string(28, 'c'));
    EXPECT_EQ(tag.genre, 12);
    block[125] = 'c';
    ASSERT_TRUE(tag.read(block.data()));
    EXPECT_FALSE(tag.hasTrack);
    EXPECT_EQ(tag.comment, std::string(29, 'c') + "\x07");
    EXPECT_EQ(Id3Version1::find(block.data(), 127), nullptr);
}

}  // namespace
}  // namespace legacy
