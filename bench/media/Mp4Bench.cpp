// Parsing a two-hour MP4 file (about 180,000 video and 170,000 audio samples) and walking its whole
// sample sequence, beside libavformat's demuxer opening the same file and walking its index
// (goal: at most 1.5 times as long).
#include "media/mp4/Mp4Parser.h"
#include "tests/media/mp4/Mp4Boxes.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace media::testing;

constexpr uint32_t kSeconds = 7200;
constexpr uint32_t kVideo = 25 * kSeconds;
constexpr uint32_t kAudio = 24000 * kSeconds / 1024;

// Interleaved one second at a time: 25 video samples of 20 bytes, then the second's audio of 8.
const std::string& twoHourFile()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/mp4-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string file = folder + "/two-hours.mp4";
        const std::string ftyp = box("ftyp", std::string("isom") + u32(0x200) + "isomavc1");
        std::string videoSizes, videoChunks, audioSizes, audioChunks, sync, composition, chunkMap;
        uint64_t offset = ftyp.size() + 16;
        uint32_t audioDone = 0;
        std::string audioMap;
        for (uint32_t second = 0; second < kSeconds; ++second) {
            videoChunks += u32(uint32_t(offset));
            offset += 25 * 20;
            const uint32_t audioEnd = uint32_t(uint64_t(second + 1) * kAudio / kSeconds);
            audioChunks += u32(uint32_t(offset));
            audioMap += u32(second + 1) + u32(audioEnd - audioDone) + u32(1);
            offset += uint64_t(audioEnd - audioDone) * 8;
            audioDone = audioEnd;
        }
        for (uint32_t i = 0; i < kVideo; ++i) {
            videoSizes += u32(20);
            composition += u32(1) + u32(i % 3 == 0 ? 2 : 0);
            if (i % 50 == 0)
                sync += u32(i + 1);
        }
        for (uint32_t i = 0; i < kAudio; ++i)
            audioSizes += u32(8);
        const auto table = [](const char* type, uint32_t count, const std::string& entries) {
            return fullBox(type, 0, u32(count) + entries);
        };
        const std::string video = box(
            "trak", tkhd() + box("mdia", mdhd(25, kVideo) + fullBox("hdlr", 0, zeros(4) + "vide" + zeros(13)) +
                                             box("minf", box("stbl", stsd({visualEntry("avc1", 640, 360, avcC())}) +
                                                                         pairs("stts", {{kVideo, 1}}) +
                                                                         table("ctts", kVideo, composition) +
                                                                         stsc({{1, 25, 1}}) +
                                                                         fullBox("stsz", 0, u32(0) + u32(kVideo) + videoSizes) +
                                                                         table("stco", kSeconds, videoChunks) +
                                                                         table("stss", uint32_t(sync.size() / 4), sync)))));
        const std::string audio = box(
            "trak", tkhd() + box("mdia", mdhd(24000, kAudio * 1024) + fullBox("hdlr", 0, zeros(4) + "soun" + zeros(13)) +
                                             box("minf", box("stbl", stsd({audioEntry("mp4a", 2, 24000, esds(u8(0x13) + u8(0x10)))}) +
                                                                         pairs("stts", {{kAudio, 1024}}) +
                                                                         table("stsc", kSeconds, audioMap) +
                                                                         fullBox("stsz", 0, u32(0) + u32(kAudio) + audioSizes) +
                                                                         table("stco", kSeconds, audioChunks)))));
        const std::string moov = box("moov", fullBox("mvhd", 0, zeros(8) + u32(1000) + u32(kSeconds * 1000) + u32(0x10000) +
                                                                  u16(0x100) + zeros(10) + u32(0x10000) + zeros(12) +
                                                                  u32(0x10000) + zeros(12) + u32(0x40000000) + zeros(24) + u32(3)) +
                                                 video + audio);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const uint64_t mdat = offset - ftyp.size();
        const std::string header = u32(1) + "mdat" + u64(mdat);
        std::fwrite(ftyp.data(), 1, ftyp.size(), out);
        std::fwrite(header.data(), 1, header.size(), out);
        const std::string data(size_t(mdat - 16), '\0');
        std::fwrite(data.data(), 1, data.size(), out);
        std::fwrite(moov.data(), 1, moov.size(), out);
        std::fclose(out);
        std::atexit([] {
            std::remove(path.c_str());
            std::remove(path.substr(0, path.rfind('/')).c_str());
        });
        return file;
    }();
    return path;
}

void Mp4ParseAndSequence(benchmark::State& state)
{
    const std::string& path = twoHourFile();
    int64_t samples = 0;
    for (auto _ : state) {
        media::FileByteSource source(path.c_str());
        media::Mp4Parser parser;
        if (!parser.parse(&source, nullptr, -1)) {
            state.SkipWithError("the parse failed");
            return;
        }
        samples = 0;
        for (media::Mp4Sample s; parser.nextSample(&s);)
            ++samples;
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = double(samples);
}
BENCHMARK(Mp4ParseAndSequence)->Unit(benchmark::kMillisecond);

void LibavformatOpenAndIndex(benchmark::State& state)
{
    const std::string& path = twoHourFile();
    av_log_set_level(AV_LOG_QUIET);
    int64_t entries = 0;
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) {
            state.SkipWithError("libavformat could not open the file");
            return;
        }
        entries = 0;
        int64_t sum = 0;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const int count = avformat_index_get_entries_count(context->streams[i]);
            for (int e = 0; e < count; ++e)
                sum += avformat_index_get_entry(context->streams[i], e)->pos;
            entries += count;
        }
        benchmark::DoNotOptimize(sum);
        avformat_close_input(&context);
    }
    state.counters["samples"] = double(entries);
}
BENCHMARK(LibavformatOpenAndIndex)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
