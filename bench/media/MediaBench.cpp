// The mixer making one 1024-frame output buffer from 8 and 32 channels of mixed codecs and rates
// (goal: under 5 % of the buffer's 23.2 ms with 8 MP3 channels on one core), beside a bare
// saturating add of as many 16-bit buffers; and MP3 decoding beside a bare libmad loop over the
// same bytes.
#include "media/sound/CSoundChannel.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundMix.h"
#include "media/sound/SoundPlayer.h"
#include "player/PlatformCriticalSection.h"

#include <benchmark/benchmark.h>
#include <mad.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Ten seconds of a sweep, stereo 44.1 kHz, through lame at 128 kbit/s.
const std::vector<uint8_t>& mp3Sweep()
{
    static const std::vector<uint8_t> bytes = [] {
        char pattern[] = "/tmp/media-bench-XXXXXX";
        const std::string folder = mkdtemp(pattern);
        const std::string wav = folder + "/sweep.wav";
        const std::string mp3 = folder + "/sweep.mp3";
        constexpr int32_t kFrames = 441000;
        std::vector<int16_t> samples(size_t(kFrames) * 2);
        double phase = 0;
        for (int32_t i = 0; i < kFrames; ++i) {
            phase += 2 * M_PI * (200 + 1800.0 * i / kFrames) / 44100;
            samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1] = int16_t(12000 * std::sin(phase));
        }
        const uint32_t dataBytes = uint32_t(samples.size() * 2);
        std::ofstream out(wav, std::ios::binary);
        auto put = [&](uint32_t value, int bytes) { out.write(reinterpret_cast<const char*>(&value), bytes); };
        out.write("RIFF", 4);
        put(36 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(44100, 4);
        put(44100 * 4, 4);
        put(4, 2);
        put(16, 2);
        out.write("data", 4);
        put(dataBytes, 4);
        out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
        out.close();
        const std::string command = std::string(MEDIA_LAME) + " --quiet -b 128 " + wav + " " + mp3;
        if (std::system(command.c_str()) != 0)
            std::abort();
        std::ifstream in(mp3, std::ios::binary);
        std::vector<uint8_t> result{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::remove(wav.c_str());
        std::remove(mp3.c_str());
        rmdir(folder.c_str());
        return result;
    }();
    return bytes;
}

std::vector<uint8_t> noise(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> out(bytes);
    for (uint8_t& byte : out) {
        seed = seed * 1664525 + 1013904223;
        byte = uint8_t(seed >> 24);
    }
    return out;
}

class NullPlayer final : public media::SoundPlayer
{
public:
    void queueCompletion(media::CSoundChannel* channel) override { channel->release(); }
};

// A mixer whose device takes every buffer and plays nothing.
class BenchMix final : public media::SoundMix
{
public:
    BenchMix() { init(lock_); }
    ~BenchMix() override { destroy(); }
    bool openDevice() override
    {
        allocateScratch();
        return open_ = true;
    }
    bool closeDevice() override
    {
        open_ = false;
        return true;
    }
    void deviceFormat(uint32_t& format, int32_t& count, int32_t& bytes) override
    {
        format = (format & 0xfff0) | media::soundformat::kDeviceBits;
        count = 2;
        bytes = 4096;
    }
    bool isOpen() const override { return open_; }
    void submitBuffer(MixBufferRecord&) override {}

private:
    player::PlatformCriticalSection lock_;
    bool open_ = false;
};

enum Mixture { kMixed = 0, kMp3Only = 1 };

void BM_MixOneBuffer(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const bool mp3Only = state.range(1) == kMp3Only;
    static const std::vector<uint8_t> pcm = noise(441000 * 4, 1);
    static const std::vector<uint8_t> adpcm = noise(200000, 2);
    const std::vector<uint8_t>& mp3 = mp3Sweep();
    // PCM 44.1 kHz stereo, ADPCM 22 kHz mono, MP3 44.1 kHz stereo, PCM 5.5 kHz mono 8-bit.
    const struct
    {
        uint32_t format;
        const std::vector<uint8_t>* bytes;
    } kinds[] = {{0x3f, &pcm}, {0x1a, &adpcm}, {0x2f, &mp3}, {0x30, &pcm}};
    std::vector<media::SoundData> sounds(static_cast<size_t>(channels));
    NullPlayer player;
    BenchMix mix;
    for (int i = 0; i < channels; ++i) {
        const auto& kind = kinds[mp3Only ? 2 : i % 4];
        media::SoundData& sound = sounds[size_t(i)];
        sound.format = kind.format;
        sound.data = kind.bytes->data();
        sound.length = int32_t(kind.bytes->size());
        sound.sampleCount = 400000 >> media::soundformat::rateShift(kind.format);
        auto* channel = new media::CSoundChannel(&player);
        channel->addRef();
        channel->descriptor = &sound;
        channel->loopCount = 1000;
        if (!mix.addChannel(channel, 10))
            state.SkipWithError("channel refused");
        channel->release();
    }
    std::vector<double> micros;
    int index = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mix.fillBuffer(index, false);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        index ^= 1;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["share_of_23.2ms"] = micros[micros.size() / 2] / 23220.0;
}
BENCHMARK(BM_MixOneBuffer)->Args({8, kMixed})->Args({32, kMixed})->Args({8, kMp3Only})->Args({32, kMp3Only});

// The floor: summing as many 1024-frame stereo buffers with saturation.
void BM_SaturatingAdd(benchmark::State& state)
{
    const int channels = int(state.range(0));
    std::vector<std::vector<int16_t>> sources;
    for (int i = 0; i < channels; ++i) {
        const auto bytes = noise(4096, uint32_t(i + 7));
        sources.emplace_back(2048);
        std::memcpy(sources.back().data(), bytes.data(), 4096);
    }
    std::vector<int16_t> out(2048);
    for (auto _ : state) {
        for (size_t j = 0; j < out.size(); ++j) {
            int32_t sum = 0;
            for (const auto& source : sources)
                sum += source[j];
            out[j] = int16_t(std::clamp(sum, -32768, 32767));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SaturatingAdd)->Arg(8)->Arg(32);

void BM_Mp3Decoder(benchmark::State& state)
{
    const std::vector<uint8_t>& mp3 = mp3Sweep();
    std::vector<int16_t> out(1152 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        media::SoundData sound;
        sound.format = 0x2f;
        sound.data = mp3.data();
        sound.length = int32_t(mp3.size());
        auto decoder = media::SoundDecoder::create(media::soundformat::kMp3);
        decoder->setup(&sound, true, false);
        while (int32_t got = decoder->decode(out.data(), 1152, 0))
            frames += got;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3Decoder)->Unit(benchmark::kMillisecond);

// The library alone: header, frame, synthesis and the same 16-bit rounding.
void BM_BareLibmad(benchmark::State& state)
{
    const std::vector<uint8_t>& mp3 = mp3Sweep();
    std::vector<uint8_t> padded(mp3);
    padded.resize(padded.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> out(1152 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        mad_stream stream;
        mad_frame frame;
        mad_synth synth;
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_stream_buffer(&stream, padded.data(), padded.size());
        for (;;) {
            if (mad_frame_decode(&frame, &stream) != 0) {
                if (MAD_RECOVERABLE(stream.error))
                    continue;
                break;
            }
            mad_synth_frame(&synth, &frame);
            for (unsigned i = 0; i < synth.pcm.length; ++i) {
                for (unsigned c = 0; c < synth.pcm.channels; ++c) {
                    const mad_fixed_t sample = std::clamp<mad_fixed_t>(synth.pcm.samples[c][i] + (1 << 12), -MAD_F_ONE, MAD_F_ONE - 1);
                    out[i * 2 + c] = int16_t(sample >> 13);
                }
            }
            frames += synth.pcm.length;
            benchmark::DoNotOptimize(out.data());
        }
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareLibmad)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
