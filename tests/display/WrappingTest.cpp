#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/ByteRing.h"
#include "display/MpegAudioFrame.h"
#include "display/SwfWriter.h"
#include "tools/movieinspect/MovieInspector.h"

#include <gtest/gtest.h>

namespace displaytest {
namespace {

std::vector<uint8_t> jpegOfSize(int width, int height)
{
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC0, 0x00, 0x0B, 0x08, uint8_t(height >> 8), uint8_t(height),
            uint8_t(width >> 8), uint8_t(width), 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
}

// One MPEG-1 layer III frame at 128 kbit/s and 44.1 kHz: 417 bytes, 1152 samples.
std::vector<uint8_t> mp3Frames(int count)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> frame(417, uint8_t(0x11 + i));
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x00;
        data.insert(data.end(), frame.begin(), frame.end());
    }
    return data;
}

TEST(SwfWriter, GrowthTagsRectsAndEdges)
{
    display::SwfWriter writer;
    writer.writeU8(1);
    writer.beginTag(9, false);
    writer.writeU8(0xAB);
    writer.endTag();
    writer.beginTag(90, true);
    writer.writeU16(7);
    writer.endTag();
    const std::vector<uint8_t> written(writer.data(), writer.data() + writer.length());
    EXPECT_EQ(written, (std::vector<uint8_t> {1, 0x41, 0x02, 0xAB, 0xBF, 0x16, 2, 0, 0, 0, 7, 0}));

    // Rectangles use at least 15 bits per value.
    display::SwfWriter rect;
    rect.writeRect(0, 20, 0, 20);
    EXPECT_EQ(rect.length(), 9);
    EXPECT_EQ(rect.data()[0] >> 3, 15);

    // A delta beyond 32767 is split into records of 32767.
    display::SwfWriter edge;
    edge.writeStraightEdge(60000, false);
    edge.flushBits();
    display::SwfReader reader;
    reader.init(edge.data(), 0, edge.length());
    int32_t total = 0;
    for (int record = 0; record < 2; ++record) {
        EXPECT_EQ(reader.getBits(2), 3u);
        const int bits = int(reader.getBits(4)) + 2;
        EXPECT_EQ(reader.getBit(), 0u);
        EXPECT_EQ(reader.getBit(), 0u);
        total += reader.getSBits(bits);
    }
    EXPECT_EQ(total, 60000);
}

TEST(ByteRing, HoldsAtMostSizeLessOne)
{
    display::ByteRing ring(8);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ring.write(bytes, 8), 0);
    EXPECT_EQ(ring.write(bytes, 7), 7);
    EXPECT_EQ(ring.used(), 7);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.read(out, 5, true), 5);
    EXPECT_EQ(ring.write(bytes, 5), 5); // wraps
    EXPECT_EQ(ring.peek(out, 2, 3), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(ring.peek(out, 7, 1), 0);
    EXPECT_EQ(ring.peek(out, -1, 1), 0);
    EXPECT_EQ(ring.read(out, 100, false), 7);
    EXPECT_EQ(ring.used(), 7);
}

TEST(MpegAudio, FrameHeadersAndTheFirstAcceptedFrame)
{
    display::MpegAudioFrame frame;
    const uint8_t layer3[] = {0xFF, 0xFB, 0x90, 0x00};
    ASSERT_TRUE(display::MpegAudioFrame::parse(layer3, frame));
    EXPECT_EQ(frame.length, 417);
    EXPECT_EQ(frame.samples, 1152);
    EXPECT_EQ(frame.sampleRate, 44100);
    const uint8_t mpeg2[] = {0xFF, 0xF3, 0x90, 0x00};
    ASSERT_TRUE(display::MpegAudioFrame::parse(mpeg2, frame));
    EXPECT_EQ(frame.samples, 576);
    EXPECT_EQ(frame.sampleRate, 22050);
    const uint8_t badRate[] = {0xFF, 0xFB, 0x9C, 0x00};
    EXPECT_FALSE(display::MpegAudioFrame::parse(badRate, frame));
    const uint8_t freeBitrate[] = {0xFF, 0xFB, 0x00, 0x00};
    EXPECT_FALSE(display::MpegAudioFrame::parse(freeBitrate, frame));

    std::vector<uint8_t> data = {0xFF, 0xFB, 0x90, 0x00, 0x01};
    const std::vector<uint8_t> frames = mp3Frames(2);
    data.insert(data.end(), frames.begin(), frames.end());
    EXPECT_EQ(display::MpegAudioFrame::findFirst(data.data(), int32_t(data.size())), 5);
}

struct WrappedLoad {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    RecordingLoaderInfo info;
};

TEST(ImageWrapping, LargeJpegWithoutALoaderIsAShapeFilledByTheBitmap)
{
    WrappedLoad load;
    deliver(load.movie, jpegOfSize(3000, 2000));
    EXPECT_EQ(load.movie.contentKind(), ScriptPlayer::Jpeg);
    ASSERT_TRUE(load.movie.headerRead());
    EXPECT_EQ(load.movie.frameRect(), (SRECT {0, 60000, 0, 40000}));
    EXPECT_EQ(load.movie.frameRate(), 12.0);
    load.movie.seekFrame(0, false);
    ASSERT_NE(load.movie.findCharacter(1), nullptr);
    EXPECT_EQ(load.movie.findCharacter(1)->kind, SCharacter::Bitmap);
    SCharacter* shape = load.movie.findCharacter(2);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->bounds, (SRECT {0, 60000, 0, 40000}));
    EXPECT_EQ(load.player.badContent, 0);

    // The written movie reads back tag by tag; the edges were split to fit 16 bits.
    const std::vector<uint8_t> movie(load.movie.movieBytes(), load.movie.movieBytes() + load.movie.bytesLoaded());
    std::string report;
    ASSERT_TRUE(tools::MovieInspector::inspect(movie, report)) << report;
    EXPECT_NE(report.find("character 1 bitmap"), std::string::npos);
    EXPECT_NE(report.find("character 2 shape"), std::string::npos);
    EXPECT_NE(report.find("tag 26 5"), std::string::npos);

    // Each fill style reads back as the bitmap id, then the 20x scale matrix.
    display::SwfReader fills;
    fills.init(load.movie.movieBytes(), shape->data.position, int32_t(load.movie.bytesLoaded()));
    ASSERT_EQ(fills.readU8(), 2);
    for (uint16_t bitmapId : {uint16_t(0xFFFF), uint16_t(1)}) {
        EXPECT_EQ(fills.readU8(), 0x43);
        EXPECT_EQ(fills.readU16(), bitmapId);
        const MATRIX matrix = fills.readMatrix();
        EXPECT_EQ(matrix.a, 20 << 16);
        EXPECT_EQ(matrix.d, 20 << 16);
        EXPECT_EQ(matrix.b, 0);
        EXPECT_EQ(matrix.c, 0);
        EXPECT_EQ(matrix.tx, 0);
        EXPECT_EQ(matrix.ty, 0);
    }
    EXPECT_EQ(fills.readU8(), 0);
    EXPECT_FALSE(fills.error());
}

TEST(ImageWrapping, ImageForALoaderIsAPlacedBitmap)
{
    WrappedLoad load;
    load.movie.setLoaderInfo(&load.info);
    load.player.root = nullptr;
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0, 16, 0, 0, 0, 8, 8, 6, 0, 0, 0};
    deliver(load.movie, png);
    EXPECT_EQ(load.movie.contentKind(), ScriptPlayer::Png);
    EXPECT_EQ(load.movie.version(), 30);
    EXPECT_TRUE(load.movie.isQS3());
    load.movie.seekFrame(0, false);
    SCharacter* bitmap = load.movie.findCharacter(1);
    ASSERT_NE(bitmap, nullptr);
    // The alpha offset covers the image bytes to the tag's end: no alpha plane follows, and the
    // decoder finds no length past the tag.
    const uint8_t* alphaOffset = load.movie.movieBytes() + bitmap->data.position + 8;
    EXPECT_EQ(alphaOffset[0] | alphaOffset[1] << 8, int(png.size()));
    EXPECT_EQ(bitmap->data.length, 8 + 4 + 2 + int(png.size()));
    bool placedBitmap = false;
    for (const PlacementRecord& placement : load.player.placements) {
        if (placement.character && placement.character->kind == SCharacter::BitmapShape) {
            placedBitmap = true;
            EXPECT_EQ(placement.character->bitmap, bitmap);
            EXPECT_EQ(placement.character->bounds, (SRECT {0, 320, 0, 160}));
        }
    }
    EXPECT_TRUE(placedBitmap);
}

TEST(Sniffing, OrderAndVersionRules)
{
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t parentVersion;
        uint32_t loadFlags;
        int32_t kind;
    };
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
    const std::vector<uint8_t> frames = mp3Frames(3);
    std::vector<uint8_t> riffSound = riff;
    riffSound.insert(riffSound.end(), frames.begin(), frames.end());
    const Case cases[] = {
        {"text", {'<', '?', 'x', 'm', 'l'}, -1, 0, ScriptPlayer::MovieOrText},
        {"jpeg for version 7", {0xFF, 0xD8, 0xFF}, 7, 0, ScriptPlayer::Jpeg},
        {"png for version 7", png, 7, 0, ScriptPlayer::NotSniffed},
        {"png for version 8", png, 8, 0, ScriptPlayer::Png},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, 9, 0, ScriptPlayer::Gif},
        {"jpeg xr", {0x49, 0x49, 0xBC, 0x01, 0}, 9, 0, ScriptPlayer::JpegXr},
        {"texture", {'Q', 'T', 'F', 0}, 9, 0, ScriptPlayer::QtfTexture},
        {"event sound", frames, 9, ScriptPlayer::EventSound, ScriptPlayer::Mp3EventSound},
        {"streamed sound", frames, 9, ScriptPlayer::StreamedSound, ScriptPlayer::Mp3StreamSound},
        {"riff sound", riffSound, 9, ScriptPlayer::EventSound, ScriptPlayer::NotSniffed},
        {"sound without a sound load", frames, 9, 0, ScriptPlayer::NotSniffed},
    };
    for (const Case& c : cases) {
        WrappedLoad load;
        load.player.parentVersion = c.parentVersion;
        SObject parent;
        load.movie.setRootObject(&parent);
        load.movie.setLoadFlags(c.loadFlags);
        load.movie.pushData(c.bytes.data(), int32_t(c.bytes.size()), true);
        EXPECT_EQ(load.movie.contentKind(), c.kind) << c.name;
    }
}

TEST(Sniffing, UnknownContentCompletesWithError2124)
{
    WrappedLoad load;
    load.movie.setLoaderInfo(&load.info);
    const std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
    deliver(load.movie, junk);
    load.movie.streamDone(1, 10);
    EXPECT_EQ(load.info.log.back(), "complete");
    EXPECT_EQ(load.info.errors, std::vector<int> {2124});
}

TEST(SoundWrapping, EventSoundBecomesAnInternalSoundTag)
{
    WrappedLoad load;
    load.movie.setLoadFlags(ScriptPlayer::EventSound);
    std::vector<uint8_t> data = {0x00, 0x01};
    const std::vector<uint8_t> frames = mp3Frames(3);
    data.insert(data.end(), frames.begin(), frames.end());
    deliver(load.movie, data);
    EXPECT_EQ(load.movie.contentKind(), ScriptPlayer::Mp3EventSound);
    EXPECT_EQ(load.movie.seekFrame(0, false), ScriptThread::TagWait);
    SCharacter* sound = load.movie.findCharacter(1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->kind, SCharacter::Sound);
    EXPECT_TRUE(sound->soundInternal);
    EXPECT_EQ(sound->soundFormat, 0x2F);
    EXPECT_EQ(sound->soundSampleCount, 3u * 1152u);
    EXPECT_EQ(sound->data.length, int32_t(frames.size()));
}

TEST(SoundWrapping, StreamedMp3BecomesOneFramePerMpegFrame)
{
    WrappedLoad load;
    load.movie.setLoadFlags(ScriptPlayer::StreamedSound);
    load.movie.setBytesTotal(100000);
    std::vector<uint8_t> data = mp3Frames(38);
    // Garbage between frames is skipped byte by byte; the frame it follows has no valid
    // header after it and goes too.
    data.insert(data.begin() + 417 * 5, {0x00, 0x42, 0xFF});
    load.movie.pushData(data.data(), int32_t(data.size() - 200), true);
    EXPECT_EQ(load.movie.contentKind(), ScriptPlayer::Mp3StreamSound);
    ASSERT_TRUE(load.movie.headerRead());
    // 36 whole frames of 26.12 ms were taken; the partial last one waits in the ring.
    EXPECT_EQ(load.movie.frameRate(), 38.0);
    EXPECT_EQ(load.movie.lastLoadedFrame(), 36 - 1);
    load.movie.pushData(data.data() + data.size() - 200, 200, false);
    EXPECT_EQ(load.movie.lastLoadedFrame(), 37 - 1);
    load.movie.streamDone(1, 10);
    const std::vector<uint8_t> movie(load.movie.movieBytes(), load.movie.movieBytes() + load.movie.bytesLoaded());
    EXPECT_EQ(movie[movie.size() - 1], 0);
    EXPECT_EQ(movie[movie.size() - 2], 0);
}

} // namespace
} // namespace displaytest
