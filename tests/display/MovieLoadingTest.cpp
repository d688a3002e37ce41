#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/MovieDecompressor.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace displaytest {
namespace {

struct Loaded {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    Loaded() { player.root = &movie; }
};

std::vector<uint8_t> loadedBytes(const ScriptPlayer& movie)
{
    return std::vector<uint8_t>(movie.movieBytes(), movie.movieBytes() + movie.bytesLoaded());
}

class DeliveryTest : public ::testing::TestWithParam<MovieWriter::Compression> {};

TEST_P(DeliveryTest, OneByteAtATimeLoadsLikeWholeDelivery)
{
    const MovieWriter writer = threeFrameMovie();
    const std::vector<uint8_t> file = writer.build(GetParam());
    ASSERT_FALSE(file.empty());

    Loaded whole;
    deliver(whole.movie, file);
    Loaded bytewise;
    deliver(bytewise.movie, file, 1);

    for (Loaded* loaded : {&whole, &bytewise}) {
        EXPECT_EQ(loaded->movie.parseStatus(), 0);
        EXPECT_EQ(loaded->movie.bytesLoaded(), loaded->movie.declaredLength());
        EXPECT_EQ(loaded->movie.lastLoadedFrame(), ScriptPlayer::allFramesLoaded);
        EXPECT_TRUE(loaded->movie.headerRead());
        EXPECT_TRUE(loaded->movie.isQS3());
        EXPECT_EQ(loaded->movie.frameCount(), 3);
        EXPECT_EQ(loaded->movie.currentFrame(), 0);
        EXPECT_EQ(loaded->player.badContent, 0);
    }
    EXPECT_EQ(loadedBytes(whole.movie), writer.uncompressed());
    EXPECT_EQ(loadedBytes(bytewise.movie), writer.uncompressed());
    EXPECT_EQ(bytewise.player.placements.size(), whole.player.placements.size());
    EXPECT_TRUE(bytewise.player.logged("start play"));
}

INSTANTIATE_TEST_SUITE_P(Compressions, DeliveryTest,
                         ::testing::Values(MovieWriter::Compression::None, MovieWriter::Compression::Zlib,
                                           MovieWriter::Compression::Lzma));

TEST(MovieLoading, LzmaHeaderSplitOverChunks)
{
    const std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::Lzma);
    Loaded loaded;
    // Prefix, then the 9 LZMA header bytes in pieces of 2, 3 and 4, then the rest.
    size_t at = 0;
    for (size_t piece : {8, 2, 3, 4}) {
        loaded.movie.pushData(file.data() + at, int32_t(piece), at == 0);
        at += piece;
    }
    EXPECT_EQ(loaded.movie.bytesLoaded(), 8);
    loaded.movie.pushData(file.data() + at, int32_t(file.size() - at), false);
    EXPECT_EQ(loaded.movie.parseStatus(), 0);
    EXPECT_TRUE(loaded.movie.isComplete());
}

TEST(MovieLoading, PrefixFailures)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> prefix;
        int16_t status;
    };
    const Case cases[] = {
        {"lower case signature", {'f', 'w', 's', 10, 30, 0, 0, 0}, ScriptPlayer::statusBadPrefix},
        {"version 0", {'F', 'W', 'S', 0, 30, 0, 0, 0}, ScriptPlayer::statusBadPrefix},
        {"declared length 7", {'F', 'W', 'S', 10, 7, 0, 0, 0}, ScriptPlayer::statusBadPrefix},
        {"declared length negative", {'F', 'W', 'S', 10, 0, 0, 0, 0x80}, ScriptPlayer::statusBadPrefix},
        {"lzma below version 13", {'Z', 'W', 'S', 12, 30, 0, 0, 0, 5, 0, 0, 0, 0x5D, 0, 0, 1, 0, 0, 0}, ScriptPlayer::statusDecompressionFailed},
    };
    for (const Case& c : cases) {
        Loaded loaded;
        loaded.movie.pushData(c.prefix.data(), int32_t(c.prefix.size()), true);
        EXPECT_EQ(loaded.movie.parseStatus(), c.status) << c.name;
        EXPECT_EQ(loaded.movie.contentKind(), ScriptPlayer::MovieOrText) << c.name;
    }
}

TEST(MovieLoading, BytesBeyondTheDeclaredLengthAreDropped)
{
    std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::None);
    const size_t length = file.size();
    file.insert(file.end(), 100, 0xEE);
    Loaded loaded;
    deliver(loaded.movie, file, 97);
    EXPECT_EQ(loaded.movie.bytesLoaded(), int32_t(length));
    EXPECT_EQ(loaded.movie.parseStatus(), 0);
}

TEST(MovieLoading, HugeDeclaredLengthAllocatesOnlyWhatArrives)
{
    for (auto compression : {MovieWriter::Compression::None, MovieWriter::Compression::Zlib, MovieWriter::Compression::Lzma}) {
        MovieWriter writer = threeFrameMovie();
        writer.setDeclaredLength(0x7FFFFFF0);
        const std::vector<uint8_t> file = writer.build(compression);
        Loaded loaded;
        deliver(loaded.movie, file, 1000);
        EXPECT_EQ(loaded.movie.declaredLength(), 0x7FFFFFF0);
        EXPECT_LT(loaded.movie.movieBufferCapacity(), 1 << 20);
        EXPECT_LT(loaded.player.peakExternalBytes, 1 << 20);
        EXPECT_FALSE(loaded.movie.isComplete());
        EXPECT_NE(loaded.movie.parseStatus(), ScriptPlayer::statusOutOfMemory);
    }
}

TEST(MovieLoading, BufferGrowsPastTheFirstAllocation)
{
    MovieWriter writer(13);
    writer.setFrameRect(0, 200, 0, 200);
    std::vector<uint8_t> big(300000, 0x5A);
    writer.tag(87, TagBody().u16(1).u32(0).bytes(big));
    writer.showFrame();
    writer.end();
    for (auto compression : {MovieWriter::Compression::None, MovieWriter::Compression::Zlib, MovieWriter::Compression::Lzma}) {
        Loaded loaded;
        deliver(loaded.movie, writer.build(compression), 4096);
        EXPECT_EQ(loaded.movie.parseStatus(), 0);
        EXPECT_EQ(loadedBytes(loaded.movie), writer.uncompressed());
        EXPECT_EQ(loaded.player.externalBytes, loaded.movie.movieBufferCapacity());
    }
}

TEST(MovieLoading, BrokenCompressedStreamsFailWithMinusFour)
{
    for (auto compression : {MovieWriter::Compression::Zlib, MovieWriter::Compression::Lzma}) {
        std::vector<uint8_t> file = threeFrameMovie().build(compression);
        for (size_t i = 40; i < file.size(); i += 3)
            file[i] ^= 0xA5;
        Loaded loaded;
        deliver(loaded.movie, file, 64);
        EXPECT_EQ(loaded.movie.parseStatus(), ScriptPlayer::statusDecompressionFailed);
    }
}

TEST(MovieLoading, TruncatedMoviesWaitAndNeverComplete)
{
    for (auto compression : {MovieWriter::Compression::None, MovieWriter::Compression::Zlib, MovieWriter::Compression::Lzma}) {
        const std::vector<uint8_t> whole = threeFrameMovie().build(compression);
        const size_t last = compression == MovieWriter::Compression::None ? whole.size() - 1 : whole.size() - 40;
        for (size_t cut : {size_t(5), size_t(20), whole.size() / 2, last}) {
            Loaded loaded;
            deliver(loaded.movie, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), 7);
            EXPECT_FALSE(loaded.movie.isComplete()) << cut;
            EXPECT_EQ(loaded.movie.parseStatus(), 0) << cut;
            EXPECT_EQ(loaded.player.badContent, 0) << cut;
        }
    }
}

TEST(MovieLoading, LengthFieldPastTheEndIsMalformedNotACrash)
{
    MovieWriter writer(10);
    writer.setFrameRect(0, 200, 0, 200);
    writer.showFrame();
    // A long tag whose length runs far beyond the movie.
    writer.tag(87, std::vector<uint8_t> {1, 0, 0, 0, 0, 0}, true);
    std::vector<uint8_t> file = writer.build(MovieWriter::Compression::None);
    const size_t lengthField = file.size() - 10;
    file[lengthField] = 0xFF;
    file[lengthField + 1] = 0xFF;
    file[lengthField + 2] = 0xFF;
    file[lengthField + 3] = 0x7F;
    Loaded loaded;
    deliver(loaded.movie, file);
    EXPECT_EQ(loaded.movie.lastLoadedFrame(), ScriptPlayer::allFramesLoaded);
    EXPECT_EQ(loaded.movie.advance(1, false), ScriptThread::TagWait);
    file[lengthField + 3] = 0x80;
    Loaded malformed;
    deliver(malformed.movie, file);
    EXPECT_EQ(malformed.movie.advance(1, false), ScriptThread::TagMalformed);
    EXPECT_EQ(malformed.player.badContent, 1);
}

TEST(MovieLoading, HeaderFields)
{
    MovieWriter writer(10);
    writer.setFrameRect(0, 2000, 0, 1000);
    writer.setRawFrameRate(0);
    writer.tag(9, TagBody().u8(1).u8(2).u8(3));
    writer.showFrame();
    writer.end();
    Loaded loaded;
    deliver(loaded.movie, writer.build(MovieWriter::Compression::None));
    EXPECT_EQ(loaded.movie.frameInterval(), 1.0);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(loaded.movie.stageSize(width, height));
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    EXPECT_TRUE(loaded.player.logged("stage 100x50 2"));
    EXPECT_TRUE(loaded.player.logged("frame rate 0"));
    EXPECT_TRUE(loaded.player.logged(".swf.size " + std::to_string(loaded.movie.declaredLength())));
    EXPECT_FALSE(loaded.player.logged("version 8 root"));
}

TEST(MovieLoading, HeaderWaitsForTwentyOneBytesAndFirstTagChecksForThirtyFive)
{
    // 30 bytes in all: header and first tag checks only once the last byte is in.
    MovieWriter writer(10);
    writer.setFrameRect(0, 20, 0, 20);
    writer.tag(9, TagBody().u8(1).u8(2).u8(3));
    writer.tag(9, TagBody().u8(1).u8(2).u8(3));
    writer.showFrame();
    writer.end();
    const std::vector<uint8_t> file = writer.build(MovieWriter::Compression::None);
    ASSERT_EQ(file.size(), 30u);
    Loaded loaded;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        loaded.movie.pushData(&file[i], 1, i == 0);
    EXPECT_FALSE(loaded.movie.headerRead());
    EXPECT_FALSE(loaded.movie.attributesChecked());
    loaded.movie.pushData(&file.back(), 1, false);
    EXPECT_TRUE(loaded.movie.headerRead());
    EXPECT_TRUE(loaded.movie.attributesChecked());

    Loaded tiny;
    deliver(tiny.movie, std::vector<uint8_t>(file.begin(), file.begin() + 20));
    EXPECT_FALSE(tiny.movie.headerRead());
}

TEST(MovieLoading, FramesAreCountedAsTheyArrive)
{
    const std::vector<uint8_t> file = threeFrameMovie().build(MovieWriter::Compression::None);
    Loaded loaded;
    // Up to just past the first ShowFrame (the header and four tags: prefix 8 + rect + 4 + tags).
    size_t firstFrameEnd = 0;
    for (size_t i = 8; i + 1 < file.size(); ++i) {
        if (file[i] == 0x40 && file[i + 1] == 0x00) {
            firstFrameEnd = i + 2;
            break;
        }
    }
    ASSERT_GT(firstFrameEnd, 0u);
    loaded.movie.pushData(file.data(), int32_t(firstFrameEnd), true);
    EXPECT_EQ(loaded.movie.lastLoadedFrame(), 0);
    loaded.movie.pushData(file.data() + firstFrameEnd, int32_t(file.size() - firstFrameEnd), false);
    EXPECT_EQ(loaded.movie.lastLoadedFrame(), ScriptPlayer::allFramesLoaded);
}

TEST(MovieLoading, AttachmentIsRefused)
{
    Loaded loaded;
    RecordingLoaderInfo info;
    loaded.movie.setLoaderInfo(&info);
    loaded.movie.setResponseHeaders("Content-Type: application/x-Thrumble-skellan\r\nContent-Disposition: Attachment; filename=a\r\n");
    deliver(loaded.movie, threeFrameMovie().build(MovieWriter::Compression::None));
    EXPECT_EQ(loaded.movie.parseStatus(), ScriptPlayer::statusRefused);
    EXPECT_TRUE(loaded.movie.refused());
    EXPECT_EQ(info.errors, std::vector<int> {2190});

    Loaded logged;
    logged.movie.setResponseHeaders("Content-Disposition: attachment\r\n");
    deliver(logged.movie, threeFrameMovie().build(MovieWriter::Compression::None));
    EXPECT_TRUE(logged.player.logged("log 3 100"));
}

// A "CWS" file whose prefix and compressed bytes are UTF-8: one stored deflate block of 0xBFC2
// bytes, whose length fields C2 BF 3D 40 happen to be valid UTF-8 themselves.
std::vector<uint8_t> utf8ZlibMovie(uint8_t poison)
{
    const uint32_t stored = 0xBFC2;
    const uint32_t declared = stored + 8;
    std::vector<uint8_t> payload(stored, 'a');
    payload[100] = poison;
    std::vector<uint8_t> file = {'C', 'W', 'S', 10, uint8_t(declared), uint8_t(declared >> 8), 0, 0};
    const uint8_t header[] = {0x78, 0x01, 0x01, 0xC2, 0xBF, 0x3D, 0x40};
    file.insert(file.end(), header, header + sizeof header);
    file.insert(file.end(), payload.begin(), payload.end());
    const uLong check = adler32(adler32(0, nullptr, 0), payload.data(), uInt(payload.size()));
    for (int shift : {24, 16, 8, 0})
        file.push_back(uint8_t(check >> shift));
    return file;
}

TEST(MovieLoading, TextDisguisedAsZlibMovie)
{
    const std::vector<uint8_t> clean = utf8ZlibMovie('a');
    Loaded text;
    text.movie.pushData(clean.data(), int32_t(clean.size()), true);
    EXPECT_EQ(text.player.badContent, 1);

    Loaded oneInvalidByte;
    const std::vector<uint8_t> poisoned = utf8ZlibMovie(0xFF);
    oneInvalidByte.movie.pushData(poisoned.data(), int32_t(poisoned.size()), true);
    EXPECT_EQ(oneInvalidByte.player.badContent, 0);
    EXPECT_EQ(oneInvalidByte.movie.parseStatus(), 0);
    EXPECT_TRUE(oneInvalidByte.movie.isComplete());

    Loaded served;
    served.movie.setResponseHeaders("Content-Type: application/x-Thrumble-skellan\r\n");
    served.movie.pushData(clean.data(), int32_t(clean.size()), true);
    EXPECT_EQ(served.player.badContent, 0);
    EXPECT_TRUE(served.movie.isComplete());
}

TEST(MovieLoading, ShortTextInZlibPrefixIsRefusedAtTheEnd)
{
    // "CWS" followed by text: the zlib step fails, but only after the UTF-8 check.
    std::vector<uint8_t> file = {'C', 'W', 'S', 10, 0x7F, 0x7F, 0, 0};
    const uint8_t zlibHeader[] = {0x78, 0x01};
    file.insert(file.end(), zlibHeader, zlibHeader + 2);
    Loaded loaded;
    loaded.movie.pushData(file.data(), int32_t(file.size()), true);
    EXPECT_TRUE(loaded.movie.utf8CheckActive());
    loaded.movie.streamDone(1, 10);
    EXPECT_EQ(loaded.player.badContent, 1);

    Loaded served;
    served.movie.setResponseHeaders("Content-Type: application/x-thrumble-skellan\r\n");
    served.movie.pushData(file.data(), int32_t(file.size()), true);
    EXPECT_FALSE(served.movie.utf8CheckActive());
}

TEST(MovieLoading, Utf8PrefixTest)
{
    uint32_t state = 0;
    const uint8_t twoByte[] = {0xC3, 0xA9};
    EXPECT_TRUE(ScriptPlayer::isValidUtf8Prefix(twoByte, 1, state));
    EXPECT_EQ(state, 1u);
    EXPECT_TRUE(ScriptPlayer::isValidUtf8Prefix(twoByte + 1, 1, state));
    EXPECT_EQ(state, 0u);
    const uint8_t fiveByteLead[] = {0xFC, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_TRUE(ScriptPlayer::isValidUtf8Prefix(fiveByteLead, 6, state));
    const uint8_t invalid[] = {0xFE};
    EXPECT_FALSE(ScriptPlayer::isValidUtf8Prefix(invalid, 1, state));
    EXPECT_TRUE(ScriptPlayer::isValidUtf8Prefix(nullptr, 0, state));
}

TEST(MovieLoading, MovieSignatureIgnoresCase)
{
    EXPECT_TRUE(ScriptPlayer::isMovieSignature(reinterpret_cast<const uint8_t*>("cws"), 3));
    EXPECT_TRUE(ScriptPlayer::isMovieSignature(reinterpret_cast<const uint8_t*>("zWs"), 3));
    EXPECT_FALSE(ScriptPlayer::isMovieSignature(reinterpret_cast<const uint8_t*>("FW"), 2));
}

TEST(MovieLoading, HeaderLookup)
{
    std::string value;
    const std::string headers = "content-type:  text/plain\r\nX-Content-Type-Options: nosniff\r\n";
    ASSERT_TRUE(ScriptPlayer::headerValue(headers, "Content-Type", value));
    EXPECT_EQ(value, "text/plain");
    EXPECT_FALSE(ScriptPlayer::headerValue(headers, "Content-Length", value));
    Loaded loaded;
    loaded.movie.setResponseHeaders(headers);
    EXPECT_TRUE(loaded.movie.violatesNoSniff());
    loaded.movie.setResponseHeaders("X-Content-Type-Options: nosniff\r\nContent-Type: application/x-thrumble-skellan\r\n");
    EXPECT_FALSE(loaded.movie.violatesNoSniff());
    loaded.movie.setResponseHeaders("X-Content-Type-Options: nosniff\r\n");
    EXPECT_FALSE(loaded.movie.violatesNoSniff());
}

TEST(MovieLoading, RootMovieViolatingNoSniffNeverShowsItsFirstFrame)
{
    Loaded loaded;
    loaded.movie.setResponseHeaders("X-Content-Type-Options: nosniff\r\nContent-Type: text/html\r\n");
    deliver(loaded.movie, threeFrameMovie().build(MovieWriter::Compression::None));
    EXPECT_TRUE(loaded.player.fatal);
    EXPECT_FALSE(loaded.player.logged("start play"));
}

} // namespace
} // namespace displaytest
