// A 640 x 480, 30 frames a second Sorenson stream (ffmpeg's encoding of testsrc, 3 s) through a
// stream's pipeline as playback takes it: every packet pushed, every frame taken on time and given
// back, with deblocking as the headers ask and without. Beside it libavcodec's flv decoder on the
// same packets (goal: the pipeline's CPU time per frame at most 1.5 x libavcodec's, no frame
// dropped, the taking side's CPU under 1 ms a frame).
#include "media/video/FlvVideoTags.h"
#include "net/stream/SampleQueues.h"
#include "net/stream/StreamVideoSink.h"
#include "net/stream/ThreadedMediaComponent.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace net::stream;

struct Packet
{
    uint32_t time;
    std::vector<uint8_t> body;
};

const std::vector<Packet>& packets()
{
    static const std::vector<Packet> all = [] {
        char pattern[] = "/tmp/stream-decode-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string flv = folder + "/stream.flv";
        const std::string make = std::string(NET_BENCH_FFMPEG)
                               + " -v error -y -f lavfi -i testsrc=size=640x480:rate=30 -frames:v 90 -c:v flv1 -g 30 -b:v 1200k "
                               + flv;
        if (std::system(make.c_str()) != 0)
            std::abort();
        std::ifstream in(flv, std::ios::binary);
        const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<media::FlvVideoTag> tags;
        media::readFlvVideoTags(bytes.data(), int32_t(bytes.size()), tags);
        std::vector<Packet> out;
        for (const media::FlvVideoTag& tag : tags)
            out.push_back({tag.timestamp, {bytes.begin() + tag.offset, bytes.begin() + tag.offset + tag.length}});
        std::filesystem::remove_all(folder);
        return out;
    }();
    return all;
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_PipelineSorenson(benchmark::State& state)
{
    const std::vector<Packet>& stream = packets();
    double cpu = 0, takingSeconds = 0;
    int64_t frames = 0, dropped = 0;
    for (auto _ : state) {
        StreamVideoSink sink;
        auto* pipeline = new ThreadedMediaComponent;
        StreamFormat format;
        format.videoCodec = kCodecSorenson;
        format.width = 640;
        format.height = 480;
        format.videoSink = &sink;
        // Deblocking as the picture headers ask (0), or never (1): bits 1-3 of the display flags.
        format.displayFlags = uint8_t(state.range(0) << 1);
        FormatDetails details;
        pipeline->open(format, details);
        const double cpuStart = cpuSeconds();
        for (const Packet& packet : stream) {
            StreamSample* sample = StreamSample::make(StreamSample::kVideo, int32_t(packet.time), packet.body[0] >> 4,
                                                      packet.body.data(), int32_t(packet.body.size()));
            sample->headerLength = 1;
            pipeline->pushSample(sample);
        }
        // The playhead steps frame by frame as soon as each frame is there (decoding as fast as it can).
        size_t shown = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown < stream.size() && std::chrono::steady_clock::now() < giveUp) {
            FrameRecord frame;
            const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (!pipeline->getFrame(int32_t(stream[shown].time), frame, true)) {
                // Waiting costs the taking side nothing: it sleeps as a frame step would.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            pipeline->releaseFrame(frame);
            takingSeconds += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
            ++shown;
        }
        StreamStatsRecord stats;
        pipeline->getStats(stats);
        dropped += stats.droppedFrames + int64_t(stream.size() - shown);
        frames += int64_t(shown);
        pipeline->release();
        cpu += cpuSeconds() - cpuStart;
    }
    state.counters["cpu ms/frame"] = cpu * 1000 / double(frames);
    state.counters["taking ms/frame"] = takingSeconds * 1000 / double(frames);
    state.counters["dropped"] = double(dropped);
}
BENCHMARK(BM_PipelineSorenson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibavcodecFlv(benchmark::State& state)
{
    const std::vector<Packet>& stream = packets();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double cpu = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double cpuStart = cpuSeconds();
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        for (const Packet& bytes : stream) {
            av_new_packet(packet, int(bytes.body.size() - 1));
            std::copy(bytes.body.begin() + 1, bytes.body.end(), packet->data);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0)
                ++frames;
        }
        avcodec_free_context(&context);
        cpu += cpuSeconds() - cpuStart;
    }
    state.counters["cpu ms/frame"] = cpu * 1000 / double(frames);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_LibavcodecFlv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
