// Video frames beside libavcodec and libswscale (goal: at most 1.5 x their time): screen video at
// 1280 x 720 decoded into a video object's bitmap, 30 frames of ffmpeg's encoder with a key frame
// every 10, beside libavcodec's decoder on the same packets; and a 4:2:0 picture converted into a
// 32-bit bitmap at 1280 x 720 and 1920 x 1080 on the calling thread alone and with the background
// pool, beside libswscale's conversion of the same planes (a frame of ffmpeg's testsrc2).
#include "codecs/BackgroundThreadManager.h"
#include "codecs/MemoryBitmap.h"
#include "media/video/FlvVideoTags.h"
#include "media/video/ScreenVideoDecoder.h"
#include "media/video/VideoDecoder.h"
#include "media/video/YuvFrames.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The FLV video tags of ffmpeg's screen-video encode, the tag byte first.
const std::vector<std::vector<uint8_t>>& screenPackets()
{
    static const std::vector<std::vector<uint8_t>> packets = [] {
        char pattern[] = "/tmp/screen-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string flv = folder + "/screen.flv";
        const std::string command = std::string(MEDIA_FFMPEG) +
                                    " -v error -y -f lavfi -i testsrc=size=1280x720:rate=30 -frames:v 30 -c:v flashsv -g 10 " + flv;
        if (std::system(command.c_str()) != 0)
            std::abort();
        const std::vector<uint8_t> bytes = readAll(flv);
        std::filesystem::remove_all(folder);
        std::vector<media::FlvVideoTag> tags;
        media::readFlvVideoTags(bytes.data(), int32_t(bytes.size()), tags);
        std::vector<std::vector<uint8_t>> out;
        for (const media::FlvVideoTag& tag : tags)
            out.emplace_back(bytes.begin() + tag.offset, bytes.begin() + tag.offset + tag.length);
        return out;
    }();
    return packets;
}

class BenchVideo final : public media::VideoOutput
{
public:
    explicit BenchVideo(uint8_t codec) : codec_(codec) {}
    ~BenchVideo() override
    {
        if (decoder_)
            decoder_->release();
    }
    codecs::BitmapSink* videoBitmap() override { return &bitmap; }
    media::VideoDecoder* boundDecoder() const override { return decoder_; }
    void bindDecoder(media::VideoDecoder* decoder) override
    {
        if (decoder == decoder_)
            return;
        if (decoder)
            decoder->addRef();
        if (decoder_)
            decoder_->release();
        decoder_ = decoder;
    }
    void markBitmapChanged() override {}
    uint8_t codecId() const override { return codec_; }

    codecs::MemoryBitmap bitmap;

private:
    uint8_t codec_;
    media::VideoDecoder* decoder_ = nullptr;
};

class BenchHost final : public media::VideoPlayerHost
{
public:
    explicit BenchHost(codecs::JobPool* pool) : pool_(pool) {}
    void addActiveVideos(int32_t) override {}
    uint32_t presentationFlags() const override { return 1; }
    bool useWorkerThreads() const override { return pool_ != nullptr; }
    void screenPixelSize(int32_t& width, int32_t& height) const override
    {
        width = 1136;
        height = 640;
    }
    bool hasGpuRenderer() const override { return false; }
    codecs::JobPool* jobPool() override { return pool_; }

private:
    codecs::JobPool* pool_;
};

void BM_DecodeScreenVideo(benchmark::State& state)
{
    const auto& packets = screenPackets();
    BenchHost host(nullptr);
    for (auto _ : state) {
        BenchVideo video(3);
        media::VideoDecoder* decoder = media::createVideoDecoder(&video, &host);
        for (const auto& packet : packets)
            benchmark::DoNotOptimize(decoder->decodeFrame(&video, packet.data(), int32_t(packet.size())));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(packets.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeScreenVideo)->Unit(benchmark::kMillisecond);

void BM_DecodeScreenVideoLibavcodec(benchmark::State& state)
{
    const auto& packets = screenPackets();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLASHSV);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        for (const auto& bytes : packets) {
            // The FLV demuxer hands the decoder the tag without its first byte.
            av_new_packet(packet, int(bytes.size() - 1));
            std::copy(bytes.begin() + 1, bytes.end(), packet->data);
            packet->flags = (bytes[0] >> 4) == 1 ? AV_PKT_FLAG_KEY : 0;
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0)
                benchmark::DoNotOptimize(frame->data[0]);
        }
        avcodec_free_context(&context);
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(packets.size()), benchmark::Counter::kIsRate);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
BENCHMARK(BM_DecodeScreenVideoLibavcodec)->Unit(benchmark::kMillisecond);

// One frame of ffmpeg's testsrc2 pattern (bars, gradients, moving shapes) as 4:2:0 planes.
struct Picture
{
    Picture(int32_t width, int32_t height)
        : y(size_t(width) * height), u(size_t(width / 2) * (height / 2)), v(u.size()),
          table(media::YuvToRgbTable::create(0, false), media::YuvToRgbTable::destroy)
    {
        char pattern[] = "/tmp/yuv-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string path = folder + "/frame.yuv";
        const std::string command = std::string(MEDIA_FFMPEG) + " -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                    std::to_string(height) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo " + path;
        if (std::system(command.c_str()) != 0)
            std::abort();
        const std::vector<uint8_t> bytes = readAll(path);
        std::filesystem::remove_all(folder);
        if (bytes.size() != y.size() + 2 * u.size())
            std::abort();
        std::copy(bytes.begin(), bytes.begin() + long(y.size()), y.begin());
        std::copy(bytes.begin() + long(y.size()), bytes.begin() + long(y.size() + u.size()), u.begin());
        std::copy(bytes.begin() + long(y.size() + u.size()), bytes.end(), v.begin());
        planes = {y.data(), u.data(), v.data(), nullptr};
        handle.table = table.get();
        handle.width = width;
        handle.height = height;
        handle.planes = &planes;
        handle.lumaStride = width;
        handle.chromaStride = width / 2;
    }
    std::vector<uint8_t> y, u, v;
    std::unique_ptr<media::YuvToRgbTable, void (*)(media::YuvToRgbTable*)> table;
    media::VideoFramePlanes planes;
    media::VideoFrameHandle handle;
};

// A decoder whose current picture is the given one.
class PictureDecoder final : public media::VideoDecoder
{
public:
    PictureDecoder(media::VideoPlayerHost* host, const media::VideoFrameHandle* picture) : VideoDecoder(host), picture_(picture) {}
    int32_t codecIdAt(int32_t) const override { return -1; }
    int32_t decodeMessage(media::VideoOutput*, const uint8_t*, int32_t, int32_t) override { return 0; }
    int32_t decodeFrame(media::VideoOutput*, const uint8_t*, int32_t) override { return 0; }
    bool isKeyFrame(media::VideoOutput*, const uint8_t*, int32_t) override { return true; }
    const media::VideoFrameHandle* yuvSource() override { return picture_; }

private:
    const media::VideoFrameHandle* picture_;
};

// Arguments: width, height, whether the background pool takes its bands.
void BM_ConvertPicture(benchmark::State& state)
{
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const Picture picture(width, height);
    codecs::BackgroundThreadManager pool(int(std::thread::hardware_concurrency()));
    BenchHost host(state.range(2) ? &pool : nullptr);
    PictureDecoder decoder(&host, &picture.handle);
    codecs::MemoryBitmap bitmap;
    if (!bitmap.createPixels(codecs::PixelFormat::Argb32, width, height, nullptr))
        std::abort();
    for (auto _ : state) {
        decoder.convertTo32(&bitmap);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_ConvertPicture)
    ->ArgNames({"width", "height", "pool"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConvertPictureLibswscale(benchmark::State& state)
{
    const auto width = int32_t(state.range(0)), height = int32_t(state.range(1));
    const Picture picture(width, height);
    std::vector<uint8_t> out(size_t(width) * height * 4);
    SwsContext* context =
        sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* source[3] = {picture.y.data(), picture.u.data(), picture.v.data()};
    const int sourceStrides[3] = {width, width / 2, width / 2};
    uint8_t* destination[1] = {out.data()};
    const int destinationStrides[1] = {width * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStrides, 0, height, destination, destinationStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_ConvertPictureLibswscale)->ArgNames({"width", "height"})->Args({1280, 720})->Args({1920, 1080})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
