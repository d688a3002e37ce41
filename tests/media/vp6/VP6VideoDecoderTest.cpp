#include "media/video/vp6/VP6Codec.h"
#include "media/video/vp6/VP6Decoder.h"
#include "media/video/vp6/VP6VideoDecoder.h"
#include "media/vp6/VP6StreamWriter.h"
#include "video/VideoTestSupport.h"

#include <gtest/gtest.h>

namespace media {
namespace {

using media::testing::BitmapVideo;
using vp6::VP6Codec;
using vp6::testing::VP6FrameChoices;
using vp6::testing::VP6StreamSettings;
using vp6::testing::VP6StreamWriter;

std::vector<uint8_t> keyFrameOf(int32_t mbCols, int32_t mbRows, uint32_t seed)
{
    VP6StreamSettings settings;
    settings.mbCols = mbCols;
    settings.mbRows = mbRows;
    VP6StreamWriter writer(settings, seed);
    VP6FrameChoices choices;
    choices.coefficientDensity = 0.05;
    return writer.writeFrame(choices);
}

// A stream message payload: frame type and codec, crop, then the frame (with its alpha frame).
std::vector<uint8_t> message(int32_t codec, uint8_t crop, const std::vector<uint8_t>& colour,
                             const std::vector<uint8_t>& alpha = {})
{
    const bool key = !(colour[0] & 0x80);
    std::vector<uint8_t> payload = {uint8_t((key ? 1 : 2) << 4 | codec), crop};
    if (codec == 5) {
        const size_t n = colour.size();
        payload.insert(payload.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    }
    payload.insert(payload.end(), colour.begin(), colour.end());
    payload.insert(payload.end(), alpha.begin(), alpha.end());
    return payload;
}

VP6VideoDecoder& decoderOf(BitmapVideo& video)
{
    auto* decoder = new VP6VideoDecoder(nullptr);
    video.bindDecoder(decoder);
    return *decoder;
}

TEST(VP6CodecTest, FetchesFollowTheLastDecode)
{
    VP6Codec* codec = VP6Codec::create();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->fetchPicture(nullptr, 0, 0, nullptr, nullptr), VP6Codec::kNoPicture);
    const std::vector<uint8_t> key = keyFrameOf(2, 2, 1);
    int32_t width = 0, height = 0;
    ASSERT_EQ(codec->probeHeader(key.data(), int32_t(key.size()), &width, &height), 0);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    ASSERT_EQ(codec->decode(key.data(), int32_t(key.size())), 0);
    EXPECT_EQ(codec->fetchPicture(nullptr, 32, 32, nullptr, nullptr), 0);
    EXPECT_EQ(codec->fetchPicture(nullptr, 33, 32, nullptr, nullptr), VP6Codec::kNoPicture);
    const uint8_t rejected[8] = {0x0b, 9 << 3, 0, 8, 1, 1, 1, 1};
    EXPECT_EQ(codec->probeHeader(rejected, 8, &width, &height), VP6Codec::kProbeRejected);
    EXPECT_EQ(codec->decode(rejected, 8), VP6Codec::kNoPicture);
    EXPECT_EQ(codec->fetchPicture(nullptr, 32, 32, nullptr, nullptr), VP6Codec::kNoPicture);
    ASSERT_EQ(codec->decode(key.data(), int32_t(key.size())), 0);
    EXPECT_EQ(codec->fetchPicture(nullptr, 32, 32, nullptr, nullptr), 0);
    // The same type twice changes nothing; types 1..5 are manual levels, others automatic.
    codec->setPostProcessing(3, true);
    EXPECT_EQ(codec->postProcessingLevel(), 2);
    codec->setPostProcessing(7, true);
    EXPECT_EQ(codec->postProcessingBudget(), 140);
    codec->setPostProcessing(7, false);
    EXPECT_EQ(codec->postProcessingBudget(), 140);
    VP6Codec::destroy(codec);
}

// A token offset past the frame's end leaves an empty partition: every token decodes as zero.
TEST(VP6CodecTest, TokenOffsetPastTheEndDecodesEmptyTokens)
{
    std::vector<uint8_t> key = keyFrameOf(2, 2, 2);
    key[2] = 0xff;
    key[3] = 0xff;
    std::unique_ptr<vp6::VP6Decoder> decoder(vp6::VP6Decoder::create(0, 0, false));
    ASSERT_EQ(decoder->decodeFrame(key.data(), uint32_t(key.size())), 0);
    const vp6::VP6FrameBuffer& picture = *decoder->picture();
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(picture.y[y * picture.yStride + x], 128);
}

TEST(VP6VideoDecoderTest, CropsProbedKeyFrames)
{
    BitmapVideo video(4);
    VP6VideoDecoder& decoder = decoderOf(video);
    EXPECT_EQ(decoder.codecIdAt(0), 4);
    EXPECT_EQ(decoder.codecIdAt(1), 5);
    EXPECT_EQ(decoder.codecIdAt(2), -1);
    std::string info;
    EXPECT_TRUE(decoder.codecInfo(info));
    EXPECT_EQ(info, "Software,VP6,On2,,");
    const std::vector<uint8_t> payload = message(4, 0x12, keyFrameOf(20, 15, 3));
    ASSERT_EQ(decoder.decodeMessage(&video, payload.data(), int32_t(payload.size()), 0), 1);
    EXPECT_EQ(decoder.displayWidth(), 319);
    EXPECT_EQ(decoder.displayHeight(), 238);
    EXPECT_EQ(video.bitmap.width(), 319);
    EXPECT_EQ(video.bitmap.height(), 238);
    EXPECT_EQ(decoder.framesDecoded(), 1);
    // A zero frame-type nibble is refused.
    std::vector<uint8_t> untyped = payload;
    untyped[0] = 0x04;
    EXPECT_EQ(decoder.decodeMessage(&video, untyped.data(), int32_t(untyped.size()), 0), 0);
}

class CharacterVideo final : public VideoOutput
{
public:
    explicit CharacterVideo(uint8_t codec) : inner(codec) {}
    codecs::BitmapSink* videoBitmap() override { return inner.videoBitmap(); }
    VideoDecoder* boundDecoder() const override { return inner.boundDecoder(); }
    void bindDecoder(VideoDecoder* decoder) override { inner.bindDecoder(decoder); }
    void markBitmapChanged() override { inner.markBitmapChanged(); }
    uint8_t codecId() const override { return inner.codecId(); }
    bool characterSize(int32_t& width, int32_t& height) const override
    {
        width = 6400 / 20;
        height = 4000 / 20;
        return true;
    }

    BitmapVideo inner;
};

TEST(VP6VideoDecoderTest, EmbeddedFramesTakeTheCharacterBounds)
{
    CharacterVideo video(4);
    auto* decoder = new VP6VideoDecoder(nullptr);
    video.bindDecoder(decoder);
    const std::vector<uint8_t> key = keyFrameOf(21, 13, 4);
    ASSERT_EQ(decoder->decodeFrame(&video, key.data(), int32_t(key.size())), 1);
    EXPECT_EQ(video.inner.bitmap.width(), 320);
    EXPECT_EQ(video.inner.bitmap.height(), 200);
    // The key test reads the colour frame's first byte: byte 3 for codec 5, byte 0 for codec 4.
    const uint8_t data[4] = {0x80, 0, 0, 0x00};
    EXPECT_FALSE(decoder->isKeyFrame(&video, data, 4));
    BitmapVideo alphaVideo(5);
    EXPECT_TRUE(decoder->isKeyFrame(&alphaVideo, data, 4));
}

TEST(VP6VideoDecoderTest, AlphaFramesAndTheirEnd)
{
    BitmapVideo video(5);
    VP6VideoDecoder& decoder = decoderOf(video);
    const std::vector<uint8_t> colour = keyFrameOf(2, 2, 5), alpha = keyFrameOf(2, 2, 6);
    std::vector<uint8_t> payload = message(5, 0, colour, alpha);
    ASSERT_EQ(decoder.decodeMessage(&video, payload.data(), int32_t(payload.size()), 0), 1);
    ASSERT_NE(decoder.alphaHandle(), nullptr);
    uint8_t* planes[4];
    decoder.colourHandle()->planes(planes, nullptr, nullptr, nullptr);
    EXPECT_NE(planes[3], nullptr);
    EXPECT_TRUE(video.bitmap.hasAlpha());
    // An alpha offset past the end is refused.
    std::vector<uint8_t> cut(payload.begin(), payload.begin() + 5 + ptrdiff_t(colour.size()) - 1);
    EXPECT_EQ(decoder.decodeMessage(&video, cut.data(), int32_t(cut.size()), 0), 0);
    // Codec 4 next: the alpha handle goes and the colour handle has no alpha plane.
    payload = message(4, 0, colour);
    ASSERT_EQ(decoder.decodeMessage(&video, payload.data(), int32_t(payload.size()), 0), 1);
    EXPECT_EQ(decoder.alphaHandle(), nullptr);
    decoder.colourHandle()->planes(planes, nullptr, nullptr, nullptr);
    EXPECT_EQ(planes[3], nullptr);
}

} // namespace
} // namespace media
