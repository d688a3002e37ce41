// Sorenson H.263 at 640 x 480 beside libavcodec's flv decoder and encoder on the same material
// (goal: at most 1.5 x libavcodec's time): decoding the packets of a 30-frame stream from ffmpeg's
// encoder made as the tests' 640 x 480 fixture is (testsrc at 10 frames a second, 600 kbit/s), and
// encoding 30 testsrc frames at quality 60 (quantiser 13) with the camera's settings.
#include "media/video/FlvVideoTags.h"
#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonEncoder.h"
#include "media/video/sorenson/SorensonTransform.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 30;

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Material
{
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint8_t> frames;
};

const Material& material()
{
    static const Material m = [] {
        Material out;
        char pattern[] = "/tmp/h263-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string stream = "testsrc=size=640x480:rate=10", source = "testsrc=size=640x480:rate=15";
        const std::string flv = folder + "/stream.flv", raw = folder + "/frames.yuv";
        const std::string ffmpeg = MEDIA_FFMPEG;
        if (std::system((ffmpeg + " -v error -y -f lavfi -i " + stream + " -frames:v 30 -c:v flv -g 30 -b:v 600k " + flv).c_str()) != 0 ||
            std::system((ffmpeg + " -v error -y -f lavfi -i " + source + " -frames:v 30 -f rawvideo -pix_fmt yuv420p " + raw).c_str()) != 0)
            std::abort();
        const std::vector<uint8_t> bytes = readAll(flv);
        std::vector<media::FlvVideoTag> tags;
        media::readFlvVideoTags(bytes.data(), int32_t(bytes.size()), tags);
        for (const media::FlvVideoTag& tag : tags)
            out.packets.emplace_back(bytes.begin() + tag.offset + 1, bytes.begin() + tag.offset + tag.length);
        out.frames = readAll(raw);
        std::filesystem::remove_all(folder);
        return out;
    }();
    return m;
}

void BM_DecodeSorenson(benchmark::State& state)
{
    const Material& m = material();
    media::sorenson::DequantTable::acquire();
    media::VideoFrameHandle* handle = media::sorenson::openSorensonDecoder(kWidth, kHeight);
    media::sorenson::setSorensonOption(handle, {media::sorenson::kPostFilterOption, int32_t(state.range(0))});
    for (auto _ : state)
        for (const auto& packet : m.packets)
            benchmark::DoNotOptimize(media::sorenson::decodeSorensonFrame(handle, packet.data(), int32_t(packet.size()), nullptr));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(m.packets.size()), benchmark::Counter::kIsRate);
    media::sorenson::closeSorensonDecoder(handle);
    media::sorenson::DequantTable::release();
}
// Without the post-filter (libavcodec's work) and with it as the picture headers ask.
BENCHMARK(BM_DecodeSorenson)->Arg(media::sorenson::kFilterNever)->Arg(media::sorenson::kFilterByHeader)->Unit(benchmark::kMillisecond);

void BM_DecodeLibavcodec(benchmark::State& state)
{
    const Material& m = material();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        for (const auto& bytes : m.packets) {
            av_new_packet(packet, int(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), packet->data);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0)
                benchmark::DoNotOptimize(frame->data[0]);
        }
        avcodec_free_context(&context);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(m.packets.size()), benchmark::Counter::kIsRate);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_DecodeLibavcodec)->Unit(benchmark::kMillisecond);

void BM_EncodeSorenson(benchmark::State& state)
{
    const Material& m = material();
    media::sorenson::QuantTable::acquire();
    media::sorenson::DequantTable::acquire();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4 + 1024);
    const size_t luma = size_t(kWidth) * kHeight;
    for (auto _ : state) {
        media::sorenson::SorensonEncoderHandle* handle = media::sorenson::openSorensonEncoder(kWidth, kHeight);
        media::sorenson::EncoderSettings settings;
        settings.disposableCount = 1;
        settings.noMotionSearch = 1;
        settings.rateStartMode = 1;
        media::sorenson::setSorensonEncoderSettings(handle, settings);
        for (int i = 0; i < kFrames; ++i) {
            const uint8_t* f = m.frames.data() + size_t(i) * luma * 3 / 2;
            const media::sorenson::EncoderPlanes planes {f, f + luma, f + luma * 5 / 4, kWidth, kWidth / 2};
            int32_t length = int32_t(out.size()), type = 0;
            media::sorenson::encodeSorensonPlanes(handle, planes, i % 15 == 0, 0, 60, out.data(), &length, nullptr, 15, &type,
                                                  nullptr);
            benchmark::DoNotOptimize(length);
        }
        media::sorenson::closeSorensonEncoder(handle);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    media::sorenson::DequantTable::release();
    media::sorenson::QuantTable::release();
}
BENCHMARK(BM_EncodeSorenson)->Unit(benchmark::kMillisecond);

void BM_EncodeLibavcodec(benchmark::State& state)
{
    const Material& m = material();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    const size_t luma = size_t(kWidth) * kHeight;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = {1, 15};
        context->gop_size = 15;
        context->thread_count = 1;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 13;
        avcodec_open2(context, codec, nullptr);
        for (int i = 0; i < kFrames; ++i) {
            av_frame_make_writable(frame);
            const uint8_t* f = m.frames.data() + size_t(i) * luma * 3 / 2;
            for (int p = 0; p < 3; ++p) {
                const int w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
                const uint8_t* plane = f + (p == 0 ? 0 : p == 1 ? luma : luma * 5 / 4);
                for (int y = 0; y < h; ++y)
                    std::copy(plane + size_t(y) * w, plane + size_t(y + 1) * w, frame->data[p] + size_t(y) * frame->linesize[p]);
            }
            frame->pts = i;
            frame->quality = context->global_quality;
            avcodec_send_frame(context, frame);
            while (avcodec_receive_packet(context, packet) == 0)
                av_packet_unref(packet);
        }
        avcodec_send_frame(context, nullptr);
        while (avcodec_receive_packet(context, packet) == 0)
            av_packet_unref(packet);
        avcodec_free_context(&context);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_EncodeLibavcodec)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
