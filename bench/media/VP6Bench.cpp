// VP6 at 640 x 480 beside libavcodec's decoder on the same packets (goal: at most 1.5 x libavcodec's
// time): 30 written frames, a key frame and inter frames of every mode, once with boolean and once
// with Huffman tokens.
#include "media/video/vp6/VP6Decoder.h"
#include "media/vp6/VP6StreamWriter.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 30;

using media::vp6::testing::VP6FrameChoices;
using media::vp6::testing::VP6StreamSettings;
using media::vp6::testing::VP6StreamWriter;

const std::vector<std::vector<uint8_t>>& packets(bool huffman)
{
    static const auto make = [](bool withHuffman) {
        VP6StreamSettings settings;
        settings.mbCols = 40;
        settings.mbRows = 30;
        settings.filterHeader = 1;
        VP6StreamWriter writer(settings, withHuffman ? 2 : 1);
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < kFrames; ++i) {
            VP6FrameChoices choices;
            choices.key = i == 0;
            choices.huffman = withHuffman;
            choices.quantiser = 24;
            choices.coefficientDensity = i == 0 ? 0.15 : 0.04;
            choices.modelUpdates = 0.05;
            choices.referenceFilter = 2;
            choices.goldenRefresh = i % 10 == 0;
            out.push_back(writer.writeFrame(choices));
        }
        return out;
    };
    static const std::vector<std::vector<uint8_t>> boolPackets = make(false), huffmanPackets = make(true);
    return huffman ? huffmanPackets : boolPackets;
}

void BM_DecodeVP6(benchmark::State& state)
{
    const auto& m = packets(state.range(0) != 0);
    std::unique_ptr<media::vp6::VP6Decoder> decoder(media::vp6::VP6Decoder::create(0, 0, false));
    for (auto _ : state)
        for (const auto& packet : m)
            benchmark::DoNotOptimize(decoder->decodeFrame(packet.data(), uint32_t(packet.size())));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(m.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeVP6)->ArgName("huffman")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeLibavcodec(benchmark::State& state)
{
    const auto& m = packets(state.range(0) != 0);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_VP6F);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    for (auto _ : state) {
        for (const auto& bytes : m) {
            av_new_packet(packet, int(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), packet->data);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0)
                benchmark::DoNotOptimize(frame->data[0]);
        }
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(m.size()), benchmark::Counter::kIsRate);
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_DecodeLibavcodec)->ArgName("huffman")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
