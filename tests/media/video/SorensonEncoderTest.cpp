#include "media/sound/StreamMessage.h"
#include "media/video/FlvVideoTags.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonEncoder.h"
#include "media/video/sorenson/SorensonTransform.h"
#include "media/video/sorenson/SorensonVideoEncoder.h"
#include "platform/host/core/ManualClock.h"
#include "tests/support/TemporaryFolder.h"
#include "video/SorensonTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <tuple>

namespace media::sorenson {
namespace {

// The frames of a 4:2:0 y4m file.
struct Y4m
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::vector<uint8_t>> frames;
};

Y4m readY4m(const std::string& name)
{
    const std::vector<uint8_t> bytes = readH263File(name + ".y4m");
    Y4m out;
    const auto headerEnd = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
    std::istringstream header(std::string(bytes.begin(), headerEnd));
    for (std::string field; header >> field;) {
        if (field[0] == 'W')
            out.width = std::atoi(field.c_str() + 1);
        if (field[0] == 'H')
            out.height = std::atoi(field.c_str() + 1);
    }
    const size_t frameSize = size_t(out.width) * out.height * 3 / 2;
    auto at = headerEnd;
    while (at != bytes.end() && size_t(bytes.end() - at) > frameSize) {
        at = std::find(at + 1, bytes.end(), uint8_t('\n')) + 1;
        if (size_t(bytes.end() - at) < frameSize)
            break;
        out.frames.emplace_back(at, at + long(frameSize));
        at += long(frameSize) - 1;
    }
    return out;
}

std::vector<uint8_t> packPlanes(const EncoderPlanes& planes, int32_t width, int32_t height)
{
    std::vector<uint8_t> out;
    for (int32_t p = 0; p < 3; ++p) {
        const uint8_t* plane = p == 0 ? planes.luma : p == 1 ? planes.cb : planes.cr;
        const int32_t stride = p == 0 ? planes.lumaStride : planes.chromaStride;
        const int32_t w = p == 0 ? width : width / 2, h = p == 0 ? height : height / 2;
        for (int32_t y = 0; y < h; ++y)
            out.insert(out.end(), plane + y * stride, plane + y * stride + w);
    }
    return out;
}

double framePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double error = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        error += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
    return psnrOf(error, double(a.size()));
}

// Mean squared error over whole streams, as PSNR.
double streamPsnr(const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b)
{
    double error = 0, count = 0;
    for (size_t f = 0; f < a.size() && f < b.size(); ++f) {
        for (size_t i = 0; i < a[f].size(); ++i)
            error += double(int(a[f][i]) - int(b[f][i])) * (int(a[f][i]) - int(b[f][i]));
        count += double(a[f].size());
    }
    return psnrOf(error, count);
}

// One encoded stream with the encoder's reconstruction of every frame.
struct Encoded
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int32_t> types;
    std::vector<std::vector<uint8_t>> reconstructions;
    size_t bytes = 0;
};

Encoded encodeY4m(const Y4m& source, int32_t quality, int32_t bytesPerFrame, int32_t keyInterval = 15, bool search = false,
                  int32_t disposableCount = 1)
{
    Encoded result;
    SorensonEncoderHandle* handle = openSorensonEncoder(source.width, source.height);
    EncoderSettings settings;
    settings.disposableCount = disposableCount;
    settings.noMotionSearch = search ? 0 : 1;
    settings.rateStartMode = 1;
    setSorensonEncoderSettings(handle, settings);
    std::vector<uint8_t> out(size_t(source.width) * source.height * 4 + 1024);
    for (size_t i = 0; i < source.frames.size(); ++i) {
        const uint8_t* f = source.frames[i].data();
        const size_t luma = size_t(source.width) * source.height;
        const EncoderPlanes planes {f, f + luma, f + luma * 5 / 4, source.width, source.width / 2};
        int32_t length = int32_t(out.size()), type = -1;
        EncoderPlanes reconstruction;
        const bool key = keyInterval > 0 ? i % size_t(keyInterval) == 0 : i == 0;
        EXPECT_EQ(encodeSorensonPlanes(handle, planes, key, bytesPerFrame, quality, out.data(), &length, nullptr, 10, &type,
                                       &reconstruction),
                  0)
            << i;
        result.frames.emplace_back(out.begin(), out.begin() + length);
        result.types.push_back(type);
        result.reconstructions.push_back(packPlanes(reconstruction, source.width, source.height));
        result.bytes += size_t(length);
    }
    closeSorensonEncoder(handle);
    return result;
}

// An FLV file of the frames at 10 per second.
std::vector<uint8_t> flvOf(const Encoded& encoded)
{
    std::vector<uint8_t> flv = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0};
    for (size_t i = 0; i < encoded.frames.size(); ++i) {
        const int32_t t = encoded.types[i];
        const size_t length = encoded.frames[i].size() + 1;
        const uint32_t ts = uint32_t(i * 100);
        const uint8_t head[12] = {9, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), uint8_t(ts >> 16),
                                  uint8_t(ts >> 8), uint8_t(ts), 0, 0, 0, 0, uint8_t(t == 0 ? 0x12 : t == 1 ? 0x22 : 0x32)};
        flv.insert(flv.end(), head, head + 12);
        flv.insert(flv.end(), encoded.frames[i].begin(), encoded.frames[i].end());
        const size_t size = length + 11;
        const uint8_t tail[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
        flv.insert(flv.end(), tail, tail + 4);
    }
    return flv;
}

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's decode of an FLV at 10 frames per second, by frame index; false when ffmpeg fails.
bool ffmpegFrames(const std::string& flv, const std::string& dir, std::map<size_t, std::vector<uint8_t>>& frames)
{
    std::filesystem::create_directories(dir);
    if (!run(std::string(FFMPEG) + " -v error -xerror -y -idct int -i " + flv +
             " -fps_mode passthrough -f image2 -frame_pts 1 -c:v rawvideo -pix_fmt yuv420p " + dir + "/%d.yuv"))
        return false;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        frames[size_t(std::stoul(entry.path().stem().string()))] = readFile(entry.path().string());
    return true;
}

class SorensonEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QuantTable::acquire();
        DequantTable::acquire();
    }
    void TearDown() override
    {
        DequantTable::release();
        QuantTable::release();
    }
};

// The camera's streams decode in ffmpeg as the encoder reconstructed them, and in our decoder
// exactly so.
TEST_F(SorensonEncoderTest, StreamsDecodeInTheReferenceDecoder)
{
    tests::TemporaryFolder temp("sorenson-test");
    for (const char* name : {"testsrc", "mandelbrot", "panning"}) {
        const Y4m source = readY4m(name);
        ASSERT_EQ(source.frames.size(), 30u) << name;
        for (auto [quality, bytesPerFrame] : {std::pair {20, 0}, {60, 0}, {100, 0}, {0, 1200}}) {
            const std::string label = std::string(name) + " quality " + std::to_string(quality) + " bytes " +
                                      std::to_string(bytesPerFrame);
            const Encoded encoded = encodeY4m(source, quality, bytesPerFrame);
            SorensonDecoder* decoder = SorensonDecoder::create(source.width, source.height);
            decoder->setPostFilterMode(kFilterNever);
            for (size_t i = 0; i < encoded.frames.size(); ++i) {
                FramePlanes out;
                ASSERT_EQ(decoder->decodePicture(encoded.frames[i].data(), int32_t(encoded.frames[i].size()), out), 0)
                    << label << " frame " << i;
                const EncoderPlanes planes {out.luma, out.cb, out.cr, decoder->lumaStride(), decoder->chromaStride()};
                ASSERT_EQ(packPlanes(planes, source.width, source.height), encoded.reconstructions[i])
                    << label << " frame " << i;
            }
            delete decoder;

            const std::string flv = temp.path() + "/ours.flv";
            writeFile(flv, flvOf(encoded));
            std::map<size_t, std::vector<uint8_t>> decoded;
            ASSERT_TRUE(ffmpegFrames(flv, temp.path() + "/ours-" + std::to_string(quality), decoded)) << label;
            // The reference decoder skips a disposable frame while it holds fewer than two decoded
            // pictures, as in its own streams so marked: the one right after the first key frame.
            // Every other frame is shown.
            for (size_t i = 0; i < encoded.frames.size(); ++i)
                EXPECT_EQ(decoded.count(i), i == 1 && encoded.types[1] == 2 ? 0u : 1u) << label << " frame " << i;
            for (const auto& [index, frame] : decoded) {
                ASSERT_LT(index, encoded.frames.size()) << label;
                EXPECT_GT(framePsnr(frame, encoded.reconstructions[index]), 45.0) << label << " frame " << index;
            }

        }
    }
}

// With motion search, at a quantiser or at a bit budget, the encoder's pictures are within 1.5 dB
// of ffmpeg's encoder at the same bytes: mandelbrot with the camera's disposable frames, testsrc
// (whose moving parts disposable frames predict from two frames back) with every frame referenced.
TEST_F(SorensonEncoderTest, QualityNearTheReferenceEncoder)
{
    tests::TemporaryFolder temp("sorenson-test");
    struct Case
    {
        const char* name;
        int32_t disposableCount;
    };
    for (const Case& c : {Case {"mandelbrot", 1}, Case {"testsrc", 0}}) {
        const Y4m source = readY4m(c.name);
        ASSERT_EQ(source.frames.size(), 30u) << c.name;
        const std::string y4m = std::string(MEDIA_FIXTURE_DIR) + "/h263/" + c.name + ".y4m";
        // ffmpeg's stream size and PSNR at each quantiser scale, made once per source.
        std::map<int32_t, std::pair<size_t, double>> ffmpegRuns;
        auto ffmpegAt = [&](int32_t scale, size_t& bytes) {
            auto known = ffmpegRuns.find(scale);
            if (known == ffmpegRuns.end()) {
                const std::string theirs = temp.path() + "/theirs.flv";
                EXPECT_TRUE(run(std::string(FFMPEG) + " -y -i " + y4m + " -c:v flv -g 15 -qscale:v " + std::to_string(scale) +
                                " " + theirs));
                const size_t size = std::filesystem::file_size(theirs) - 13 - 15 * source.frames.size();
                std::map<size_t, std::vector<uint8_t>> frames;
                EXPECT_TRUE(ffmpegFrames(theirs, temp.path() + "/theirs-" + c.name + std::to_string(scale), frames));
                std::vector<std::vector<uint8_t>> list;
                for (auto& [index, frame] : frames)
                    list.push_back(frame);
                known = ffmpegRuns.emplace(scale, std::pair {size, streamPsnr(list, source.frames)}).first;
            }
            bytes = known->second.first;
            return known->second.second;
        };
        for (auto [quality, bytesPerFrame] : {std::pair {20, 0}, {60, 0}, {100, 0}, {0, 1200}}) {
            const std::string label = std::string(c.name) + " quality " + std::to_string(quality) + " bytes " +
                                      std::to_string(bytesPerFrame);
            const Encoded encoded = encodeY4m(source, quality, bytesPerFrame, 15, true, c.disposableCount);
            const double ours = streamPsnr(encoded.reconstructions, source.frames);
            // ffmpeg's encoder at the quantiser scales whose stream sizes bracket ours, its PSNR
            // interpolated to our size (its best when ours is larger than any).
            int32_t low = 1, high = 31;
            size_t lowBytes = 0, highBytes = 0;
            double lowPsnr = ffmpegAt(low, lowBytes), highPsnr = ffmpegAt(high, highBytes);
            while (high - low > 1) {
                const int32_t middle = (low + high) / 2;
                size_t bytes = 0;
                const double psnr = ffmpegAt(middle, bytes);
                if (bytes >= encoded.bytes) {
                    low = middle, lowBytes = bytes, lowPsnr = psnr;
                } else {
                    high = middle, highBytes = bytes, highPsnr = psnr;
                }
            }
            const double share = lowBytes == highBytes ? 0
                                                       : std::clamp((double(encoded.bytes) - double(highBytes)) /
                                                                        (double(lowBytes) - double(highBytes)),
                                                                    0.0, 1.0);
            const double ffmpeg = highPsnr + share * (lowPsnr - highPsnr);
            EXPECT_GE(ours, ffmpeg - 1.5) << label << ": ours " << ours << " dB in " << encoded.bytes << " bytes, ffmpeg's "
                                          << ffmpeg << " dB (scales " << low << "-" << high << ")";
            if (std::getenv("SORENSON_VERBOSE"))
                std::printf("%s: ours %.2f dB %zu bytes, ffmpeg %.2f dB [%d %zu %.2f, %d %zu %.2f]\n", label.c_str(), ours,
                            encoded.bytes, ffmpeg, low, lowBytes, lowPsnr, high, highBytes, highPsnr);
        }
    }
}

TEST_F(SorensonEncoderTest, FrameTypesModesAndRefresh)
{
    const Y4m source = readY4m("panning");
    ASSERT_GE(source.frames.size(), 6u);
    const Encoded encoded = encodeY4m(source, 60, 0, 0);
    EXPECT_EQ(std::vector<int32_t>(encoded.types.begin(), encoded.types.begin() + 5), (std::vector<int32_t> {0, 2, 1, 2, 1}));

    SorensonEncoderHandle* handle = openSorensonEncoder(source.width, source.height);
    EncoderSettings settings;
    settings.disposableCount = 1;
    settings.noMotionSearch = 1;
    ASSERT_EQ(setSorensonEncoderSettings(handle, settings), 0);
    EncoderSettings wrong;
    wrong.size = 40;
    EXPECT_EQ(setSorensonEncoderSettings(handle, wrong), 16);
    EncoderSettings read;
    ASSERT_EQ(getSorensonEncoderSettings(handle, read), 0);
    EXPECT_EQ(read.disposableCount, 1);
    EXPECT_EQ(read.noMotionSearch, 1);
    SorensonEncoder& encoder = *handle->encoder;
    std::vector<uint8_t> out(200000);
    const size_t luma = size_t(source.width) * source.height;
    auto encode = [&](const uint8_t* f, bool key, int32_t* figure) {
        const EncoderPlanes planes {f, f + luma, f + luma * 5 / 4, source.width, source.width / 2};
        int32_t length = int32_t(out.size()), type = -1;
        EXPECT_EQ(encodeSorensonPlanes(handle, planes, key, 0, 60, out.data(), &length, figure, 10, &type, nullptr), 0);
        return type;
    };
    encode(source.frames[0].data(), true, nullptr);
    // The first key frame spread the refresh phases over 0..131.
    int32_t spread = 0;
    for (int32_t i = 0; i < encoder.macroblocks(); ++i) {
        EXPECT_LT(encoder.refreshCounters()[i], 132);
        spread = std::max(spread, encoder.refreshCounters()[i]);
    }
    EXPECT_GT(spread, 60);
    // Phase 131 codes the macroblock intra in the next inter frame, which (with few intra
    // macroblocks: the same picture again) keeps its counter at 0.
    encoder.refreshCounters()[7] = 131;
    encoder.refreshCounters()[8] = 5;
    encode(source.frames[0].data(), false, nullptr);
    EXPECT_EQ(encoder.modes()[7], kModeIntra);
    EXPECT_EQ(encoder.refreshCounters()[7], 0);
    EXPECT_EQ(encoder.refreshCounters()[8], 6);
    EXPECT_EQ(encoder.modes()[8], kModeInter);
    for (size_t i = 1; i < source.frames.size(); ++i) {
        encode(source.frames[i].data(), false, nullptr);
        // Without motion search no macroblock has four vectors.
        for (int32_t m = 0; m < encoder.macroblocks(); ++m)
            ASSERT_NE(encoder.modes()[m], kModeFourVectors) << "frame " << i;
    }
    // A picture identical to its reference is the figure 100.
    std::vector<uint8_t> flat(luma * 3 / 2, 100);
    int32_t figure = -1;
    encode(flat.data(), true, &figure);
    EXPECT_EQ(encode(flat.data(), false, &figure), 2);
    EXPECT_EQ(figure, 100);
    closeSorensonEncoder(handle);

    // With motion search on, streams still reconstruct as a decoder decodes them.
    handle = openSorensonEncoder(source.width, source.height);
    settings.noMotionSearch = 0;
    setSorensonEncoderSettings(handle, settings);
    SorensonDecoder* decoder = SorensonDecoder::create(source.width, source.height);
    decoder->setPostFilterMode(kFilterNever);
    int32_t fourVectors = 0;
    for (size_t i = 0; i < source.frames.size(); ++i) {
        const uint8_t* f = source.frames[i].data();
        const EncoderPlanes planes {f, f + luma, f + luma * 5 / 4, source.width, source.width / 2};
        int32_t length = int32_t(out.size()), type = -1;
        EncoderPlanes reconstruction;
        ASSERT_EQ(encodeSorensonPlanes(handle, planes, i == 0, 0, 60, out.data(), &length, nullptr, 10, &type, &reconstruction), 0);
        for (int32_t m = 0; m < handle->encoder->macroblocks(); ++m)
            fourVectors += handle->encoder->modes()[m] == kModeFourVectors;
        FramePlanes decoded;
        ASSERT_EQ(decoder->decodePicture(out.data(), length, decoded), 0);
        const EncoderPlanes shown {decoded.luma, decoded.cb, decoded.cr, decoder->lumaStride(), decoder->chromaStride()};
        ASSERT_EQ(packPlanes(shown, source.width, source.height), packPlanes(reconstruction, source.width, source.height)) << i;
    }
    EXPECT_GT(fourVectors, 0);
    delete decoder;
    closeSorensonEncoder(handle);

    // Source format 1 is refused.
    SorensonEncoderHandle* small = openSorensonEncoder(16, 16);
    std::vector<uint8_t> rgb(16 * 16 * 4);
    PixelBufferDesc desc;
    desc.format = 1;
    desc.width = desc.height = 16;
    desc.stride = 64;
    desc.pixels = rgb.data();
    int32_t length = int32_t(out.size());
    EXPECT_EQ(encodeSorensonFrame(small, desc, true, 0, 60, out.data(), &length, nullptr, 10, nullptr), 6);
    // An output buffer with room for nothing loses the frame with 2.
    desc.format = PixelBufferDesc::kArgb32;
    length = 3;
    EXPECT_EQ(encodeSorensonFrame(small, desc, true, 0, 60, out.data(), &length, nullptr, 10, nullptr), 2);
    closeSorensonEncoder(small);
}

// Picture-level rules on small written sources: the first frame is a key frame whatever is asked,
// sizes choose their header code, a flat scene once reconstructed codes every macroblock as not
// coded, and frame rates below 10 count as 10 in the change figure.
TEST_F(SorensonEncoderTest, PictureRules)
{
    std::vector<uint8_t> out(100000);
    auto encodeFlat = [&](SorensonEncoderHandle* handle, int32_t width, int32_t height, uint8_t luma, bool key, float rate,
                          int32_t* figure, int32_t* type) {
        std::vector<uint8_t> planes(size_t(width) * height * 3 / 2, 128);
        std::fill(planes.begin(), planes.begin() + long(width) * height, luma);
        const EncoderPlanes source {planes.data(), planes.data() + size_t(width) * height,
                                    planes.data() + size_t(width) * height * 5 / 4, width, width / 2};
        int32_t length = int32_t(out.size());
        EXPECT_EQ(encodeSorensonPlanes(handle, source, key, 0, 60, out.data(), &length, figure, rate, type, nullptr), 0);
        return length;
    };
    for (auto [width, height, code] : {std::tuple {176, 144, 3}, {96, 96, 0}, {320, 208, 1}}) {
        SorensonEncoderHandle* handle = openSorensonEncoder(width, height);
        EncoderSettings settings;
        settings.disposableCount = 1;
        settings.noMotionSearch = 1;
        setSorensonEncoderSettings(handle, settings);
        int32_t type = -1;
        encodeFlat(handle, width, height, 100, false, 10, nullptr, &type);
        EXPECT_EQ(type, 0) << width;
        BitStream reader;
        reader.openRead(out.data(), int32_t(out.size()));
        ASSERT_EQ(readPictureStart(reader), 1);
        EXPECT_EQ(reader.readBits(8), 0u) << "temporal reference";
        EXPECT_EQ(reader.readBits(3), uint32_t(code)) << width;
        // The key frame reproduces the flat source, so every later macroblock is a single COD bit
        // (the refresh counters held back, as no macroblock is due).
        std::fill(handle->encoder->refreshCounters(), handle->encoder->refreshCounters() + handle->encoder->macroblocks(), 0);
        const int32_t headerBits = 22 + 8 + 3 + (code == 0 ? 16 : code == 1 ? 32 : 0) + 2 + 1 + 5 + 1;
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t length = encodeFlat(handle, width, height, 100, false, 10, nullptr, &type);
            EXPECT_EQ(length, (headerBits + handle->encoder->macroblocks() + 7) / 8) << width << " frame " << i;
        }
        closeSorensonEncoder(handle);
    }
    // The same change measured at 5, 10 and 30 frames a second: 5 counts as 10.
    std::vector<int32_t> figures;
    for (float rate : {5.0f, 10.0f, 30.0f}) {
        SorensonEncoderHandle* handle = openSorensonEncoder(32, 32);
        int32_t figure = -1, type = -1;
        encodeFlat(handle, 32, 32, 60, true, rate, nullptr, &type);
        encodeFlat(handle, 32, 32, 160, false, rate, &figure, &type);
        figures.push_back(figure);
        closeSorensonEncoder(handle);
    }
    EXPECT_EQ(figures[0], figures[1]);
    EXPECT_LT(figures[2], figures[1]);
}

// The motion search over pictures of flat 8x8 blocks, which a key frame reconstructs exactly: the
// zero vector keeps a 100 head start, and the top-left macroblock looks at most 4 pixels out.
TEST_F(SorensonEncoderTest, MotionSearchRules)
{
    constexpr int32_t kWidth = 32, kHeight = 16;
    // Flat 100 with a bright area of the given columns in the rows 0..7 or 8..15.
    auto picture = [&](int32_t left, int32_t right, bool lowerRows, int32_t bright) {
        std::vector<uint8_t> planes(kWidth * kHeight * 3 / 2, 128);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                planes[size_t(y * kWidth + x)] = uint8_t(x >= left && x <= right && (y >= 8) == lowerRows ? bright : 100);
        return planes;
    };
    struct Case
    {
        const char* name;
        int32_t keyLeft, left, right;
        bool lowerRows;
        int32_t bright;
        int32_t vector;
    };
    // A bright block one pixel to the left: its zero-vector SAD is 16 x the brightness step; the
    // match one pixel right (+2 half pixels) wins only when that is more than 100.
    // A bright top-left block moved 4 or 5 pixels right is found 4 pixels left at most.
    for (const Case& c : {Case {"step 3, 48 below", 8, 7, 14, true, 103, 0}, Case {"step 10, 160 below", 8, 7, 14, true, 110, 2},
                          Case {"moved 4", 0, 0, 11, false, 160, -8}, Case {"moved 5", 0, 0, 12, false, 160, -8}}) {
        SorensonEncoderHandle* handle = openSorensonEncoder(kWidth, kHeight);
        EncoderSettings settings;
        settings.disposableCount = 0;
        setSorensonEncoderSettings(handle, settings);
        std::fill(handle->encoder->refreshCounters(), handle->encoder->refreshCounters() + 2, 0);
        std::vector<uint8_t> out(4096);
        for (int32_t frame = 0; frame < 2; ++frame) {
            const std::vector<uint8_t> planes = frame == 0 ? picture(c.keyLeft, c.keyLeft + 7, c.lowerRows, c.bright)
                                                           : picture(c.left, c.right, c.lowerRows, c.bright);
            const EncoderPlanes source {planes.data(), planes.data() + kWidth * kHeight, planes.data() + kWidth * kHeight * 5 / 4,
                                        kWidth, kWidth / 2};
            int32_t length = int32_t(out.size()), type = -1;
            EncoderPlanes reconstruction;
            ASSERT_EQ(encodeSorensonPlanes(handle, source, frame == 0, 0, 100, out.data(), &length, nullptr, 10, &type,
                                           &reconstruction),
                      0);
            if (frame == 0) {
                ASSERT_EQ(packPlanes(reconstruction, kWidth, kHeight), planes) << c.name;
            }
        }
        EXPECT_EQ(handle->encoder->modes()[0], kModeInter) << c.name;
        EXPECT_EQ(handle->encoder->motionRecords()[0], c.vector) << c.name;
        EXPECT_EQ(handle->encoder->motionRecords()[1], 0) << c.name;
        closeSorensonEncoder(handle);
    }
}

TEST(SorensonRateControlTest, Quantisers)
{
    for (auto [quality, qp] : {std::pair {0, 31}, {50, 16}, {60, 13}, {80, 7}, {100, 1}, {140, 1}})
        EXPECT_EQ(quantiserOfQuality(quality), qp) << quality;
    BitStream writer;
    uint8_t bytes[1024];
    writer.openWrite(bytes, sizeof bytes);
    RateControl fixed;
    fixed.prepare(0, 99, 60, 1);
    EXPECT_EQ(fixed.startFrame(&writer, false), 13);
    EXPECT_EQ(fixed.startFrame(&writer, true), 13);

    // The budget regime's first key frame starts at 5; spending twice the budget leaves the next
    // inter frame half a budget, and skipping credits one budget back.
    RateControl budget;
    budget.prepare(100, 99, 0, 1);
    EXPECT_EQ(budget.startFrame(&writer, false), 5);
    for (int32_t i = 0; i < 99; ++i) {
        int16_t mode = kModeIntra;
        EXPECT_EQ(budget.startMacroblock(mode), 0);
        EXPECT_EQ(mode, kModeIntra);
        budget.endMacroblock();
    }
    writer.position = 1600;
    budget.endFrame();
    EXPECT_EQ(budget.balance(), -800);
    budget.prepare(100, 99, 0, 1);
    EXPECT_EQ(budget.startFrame(&writer, true), 5);
    EXPECT_EQ(budget.target(), 400);
    EXPECT_TRUE(budget.shouldSkip());
    EXPECT_EQ(budget.balance(), 0);
    // A row that overspends raises the next row's target; the quantiser follows by at most 2.
    writer.position = 0;
    budget.startFrame(&writer, true);
    for (int32_t i = 0; i < 11; ++i) {
        int16_t mode = kModeInter;
        budget.startMacroblock(mode);
        budget.endMacroblock();
    }
    writer.position = 400;
    budget.endRow();
    EXPECT_GT(budget.rowTarget(), 5);
    int16_t mode = kModeInter;
    EXPECT_EQ(budget.startMacroblock(mode), std::min(2, budget.rowTarget() - 5));
    EXPECT_EQ(mode, kModeInterQ);
    budget.undoMacroblock();
    EXPECT_EQ(budget.quantiser(), 5);
    int16_t four = kModeFourVectors;
    EXPECT_EQ(budget.startMacroblock(four), 0);
}

TEST(SorensonEncoderBlocksTest, EscapesAndEvents)
{
    const EncodeTables* tables = acquireEncodeTables();
    struct Case
    {
        int32_t level;
        bool intra;
        int64_t bits;
    };
    // Inter level 64 needs the 11-bit escape, -64 fits the 7-bit one; 1 has a 4-bit code and a
    // sign. Intra blocks start with the DC byte.
    for (const Case& c : {Case {64, false, 7 + 1 + 1 + 6 + 11}, Case {-64, false, 7 + 1 + 1 + 6 + 7},
                          Case {1, false, 4 + 1}, Case {-3, false, 11 + 1}}) {
        int32_t levels[64] = {c.level};
        uint8_t bytes[16] = {};
        BitStream writer;
        writer.openWrite(bytes, sizeof bytes);
        writeBlockCoefficients(writer, tables->tcoef, levels, c.intra, true);
        EXPECT_EQ(writer.position, c.bits) << c.level;
    }
    // Level 128 of a DC byte is written as 255.
    int32_t dc[64] = {128};
    uint8_t bytes[16] = {};
    BitStream writer;
    writer.openWrite(bytes, sizeof bytes);
    writeBlockCoefficients(writer, tables->tcoef, dc, true, false);
    EXPECT_EQ(writer.position, 8);
    EXPECT_EQ(bytes[0], 255);
    releaseEncodeTables();
}

// A camera frame: a gradient that moves with the frame number, four bytes per pixel.
std::vector<uint8_t> cameraPixels(int32_t width, int32_t height, int32_t frame)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
            p[0] = uint8_t(x * 2 + frame * 3);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t((x + y + frame) ^ (x * 5));
        }
    }
    return pixels;
}

class CameraEncoderTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::host::Clock::setCurrent(&clock); }
    void TearDown() override { platform::host::Clock::setCurrent(nullptr); }

    StreamMessage* send(SorensonVideoEncoder& encoder, int32_t frame, CameraSettings settings, float rate = 15)
    {
        const std::vector<uint8_t> pixels = cameraPixels(176, 144, frame);
        CameraFrame record;
        record.settings = settings;
        record.width = 176;
        record.height = 144;
        record.frameRate = rate;
        record.pixels = pixels.data();
        int32_t activity = -1;
        StreamMessage* message = encoder.encode(record, &activity);
        EXPECT_GE(activity, 0);
        EXPECT_LE(activity, 100);
        return message;
    }

    platform::host::ManualClock clock;
};

TEST_F(CameraEncoderTest, KeyFramesAndDroppedFrames)
{
    SorensonVideoEncoder encoder;
    EXPECT_EQ(encoder.codecId(), 2);
    CameraSettings settings;
    settings.keyFrameInterval = 15;
    settings.quality = 60;
    std::vector<uint8_t> kinds;
    int32_t firstLength = 0;
    for (int32_t i = 0; i <= 30; ++i) {
        clock.advance(66000000);
        StreamMessage* message = send(encoder, i, settings);
        // Without a bandwidth no frame is ever dropped.
        ASSERT_NE(message, nullptr) << i;
        EXPECT_EQ(message->type, StreamMessage::kVideo);
        kinds.push_back(message->payload()[0]);
        if (i == 0)
            firstLength = message->payloadSize();
        message->release();
    }
    EXPECT_EQ(kinds[0], 0x12);
    EXPECT_EQ(kinds[1], 0x32);
    EXPECT_EQ(kinds[2], 0x22);
    for (int32_t i = 1; i <= 30; ++i)
        EXPECT_EQ(kinds[size_t(i)] == 0x12, i % 15 == 0) << i;

    // Over the bandwidth a frame is dropped and the next one sent is a key frame.
    SorensonVideoEncoder limited;
    settings.bandwidth = 3 * firstLength;
    StreamMessage* first = send(limited, 0, settings);
    ASSERT_NE(first, nullptr);
    first->release();
    clock.advance(500000000);
    EXPECT_EQ(send(limited, 1, settings), nullptr);
    clock.advance(500000000);
    StreamMessage* next = send(limited, 2, settings);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->payload()[0], 0x12);
    next->release();
}

TEST_F(CameraEncoderTest, BudgetsAndSizes)
{
    SorensonVideoEncoder encoder;
    CameraSettings settings;
    settings.bandwidth = 1000;
    // A frame rate below one counts as one for the bytes of a frame.
    StreamMessage* message = send(encoder, 0, settings, 0.0f);
    ASSERT_NE(message, nullptr);
    message->release();
    EXPECT_EQ(encoder.bytesPerFrame(), 1000);
    EXPECT_EQ(encoder.codecQuality(), 0);
    settings.bandwidth = 3000;
    message = send(encoder, 1, settings, 10.0f);
    ASSERT_NE(message, nullptr);
    message->release();
    EXPECT_EQ(encoder.bytesPerFrame(), 300);
    // A size whose output buffer would overflow is refused, not aborted on.
    const uint8_t pixel[4] = {};
    CameraFrame huge;
    huge.width = 40000;
    huge.height = 40000;
    huge.pixels = pixel;
    int32_t activity = -1;
    EXPECT_EQ(encoder.encode(huge, &activity), nullptr);
    EXPECT_EQ(activity, 0);
}

} // namespace
} // namespace media::sorenson
