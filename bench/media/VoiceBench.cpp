// The voice codecs over 60 s of speech-like sound: Nellymoser encoding and decoding, G.711 and
// Speex decoding, each beside the reference on the same packets (libavcodec's nellymoser and
// pcm_alaw, a bare libspeex loop), and the microphone's Speex encoding beside bare libspeexdsp and
// libspeex on the same samples. The "audio_s" rate is seconds of audio per second: times
// real time. Goal: each within 1.5 x of its reference.
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "media/sound/G711Decoder.h"
#include "media/sound/Nellymoser.h"
#include "media/sound/SoundData.h"
#include "media/sound/SoundDecoder.h"

#include "media/microphone/MicrophoneCapture.h"
#include "media/microphone/MicrophoneDevice.h"
#include "media/sound/StreamMessage.h"

#include <benchmark/benchmark.h>
#include <speex/speex.h>
#include <speex/speex_preprocess.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr int kSeconds = 60;
constexpr int kBlock = media::Nellymoser::kBlockSamples;

// Voiced stretches (a glottal-like pulse train through two formants) between short pauses, with
// a slow pitch glide: enough structure that every codec works as on speech.
std::vector<int16_t> speech(int rate)
{
    std::vector<int16_t> samples(size_t(rate) * kSeconds);
    uint32_t noise = 12345;
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        const double syllable = std::fmod(t, 0.3);
        const double envelope = syllable < 0.22 ? std::sin(M_PI * syllable / 0.22) : 0;
        phase += 2 * M_PI * (110 + 30 * std::sin(2 * M_PI * 0.7 * t)) / rate;
        noise = noise * 1103515245u + 12345u;
        const double value = 0.6 * std::sin(phase) + 0.3 * std::sin(5 * phase) + 0.15 * std::sin(11 * phase)
                           + 0.05 * (double(noise >> 16 & 0x7fff) / 16384 - 1);
        samples[i] = int16_t(9000 * envelope * value);
    }
    return samples;
}

const std::vector<int16_t>& speech8k()
{
    static const std::vector<int16_t> samples = speech(8000);
    return samples;
}

const std::vector<int16_t>& speech16k()
{
    static const std::vector<int16_t> samples = speech(16000);
    return samples;
}

// Our Nellymoser blocks of the 8 kHz speech, one after another.
const std::vector<uint8_t>& nellymoserBlocks()
{
    static const std::vector<uint8_t> blocks = [] {
        const auto& samples = speech8k();
        std::vector<uint8_t> out(samples.size() / kBlock * media::Nellymoser::kBlockBytes);
        media::Nellymoser::Handle* encoder = nullptr;
        media::Nellymoser::createEncoder(&encoder);
        for (size_t block = 0; block < samples.size() / kBlock; ++block) {
            media::Nellymoser::Request request;
            request.samples = const_cast<int16_t*>(samples.data()) + block * kBlock;
            request.data = out.data() + block * media::Nellymoser::kBlockBytes;
            request.dataSize = media::Nellymoser::kBlockBytes;
            media::Nellymoser::encode(encoder, &request);
        }
        media::Nellymoser::destroyEncoder(&encoder);
        return out;
    }();
    return blocks;
}

// Wideband Speex packets of two frames at quality 6.
const std::vector<std::vector<uint8_t>>& speexPackets()
{
    static const std::vector<std::vector<uint8_t>> packets = [] {
        const auto& samples = speech16k();
        void* encoder = speex_encoder_init(&speex_wb_mode);
        int quality = 6;
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        SpeexBits bits;
        speex_bits_init(&bits);
        std::vector<std::vector<uint8_t>> out;
        for (size_t at = 0; at + 640 <= samples.size(); at += 640) {
            speex_bits_reset(&bits);
            for (int frame = 0; frame < 2; ++frame)
                speex_encode_int(encoder, const_cast<int16_t*>(samples.data()) + at + size_t(frame) * 320, &bits);
            std::vector<uint8_t> packet(size_t(speex_bits_nbytes(&bits)));
            speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), int(packet.size()));
            out.push_back(std::move(packet));
        }
        speex_bits_destroy(&bits);
        speex_encoder_destroy(encoder);
        return out;
    }();
    return packets;
}

void reportRealtime(benchmark::State& state)
{
    state.counters["audio_s"] = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// --- Nellymoser ---

void BM_NellymoserEncode(benchmark::State& state)
{
    const auto& samples = speech8k();
    std::vector<uint8_t> block(media::Nellymoser::kBlockBytes);
    for (auto _ : state) {
        media::Nellymoser::Handle* encoder = nullptr;
        media::Nellymoser::createEncoder(&encoder);
        for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
            media::Nellymoser::Request request;
            request.samples = const_cast<int16_t*>(samples.data()) + at;
            request.data = block.data();
            request.dataSize = uint16_t(block.size());
            media::Nellymoser::encode(encoder, &request);
        }
        media::Nellymoser::destroyEncoder(&encoder);
        benchmark::DoNotOptimize(block.data());
    }
    reportRealtime(state);
}
BENCHMARK(BM_NellymoserEncode)->Unit(benchmark::kMillisecond);

void BM_NellymoserDecode(benchmark::State& state)
{
    const auto& blocks = nellymoserBlocks();
    std::vector<int16_t> out(kBlock);
    for (auto _ : state) {
        media::NellymoserDecoder decoder;
        media::SoundData sound;
        sound.format = 0x52;
        sound.data = blocks.data();
        sound.length = int32_t(blocks.size());
        decoder.setup(&sound, true, false);
        while (decoder.decode(out.data(), kBlock, 0) == kBlock)
            benchmark::DoNotOptimize(out.data());
    }
    reportRealtime(state);
}
BENCHMARK(BM_NellymoserDecode)->Unit(benchmark::kMillisecond);

// A libavcodec context for the codec at 8 kHz mono.
AVCodecContext* openCodec(AVCodecID id, bool encoder, AVSampleFormat format)
{
    const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = 8000;
    context->sample_fmt = format;
    av_channel_layout_default(&context->ch_layout, 1);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

void BM_ReferenceNellymoserEncode(benchmark::State& state)
{
    const auto& samples = speech8k();
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVCodecContext* context = openCodec(AV_CODEC_ID_NELLYMOSER, true, AV_SAMPLE_FMT_FLT);
        if (!context) {
            state.SkipWithError("libavcodec has no nellymoser encoder");
            break;
        }
        for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
            frame->format = AV_SAMPLE_FMT_FLT;
            frame->nb_samples = kBlock;
            av_channel_layout_default(&frame->ch_layout, 1);
            av_frame_get_buffer(frame, 0);
            auto* data = reinterpret_cast<float*>(frame->data[0]);
            for (int i = 0; i < kBlock; ++i)
                data[i] = samples[at + size_t(i)] / 32768.0f;
            avcodec_send_frame(context, frame);
            av_frame_unref(frame);
            while (avcodec_receive_packet(context, packet) == 0)
                av_packet_unref(packet);
        }
        avcodec_free_context(&context);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    reportRealtime(state);
}
BENCHMARK(BM_ReferenceNellymoserEncode)->Unit(benchmark::kMillisecond);

// Decodes fixed-size packets of the bytes with libavcodec.
void decodeWithReference(benchmark::State& state, AVCodecID id, const std::vector<uint8_t>& bytes, size_t packetBytes,
                         AVSampleFormat format)
{
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    for (auto _ : state) {
        AVCodecContext* context = openCodec(id, false, format);
        if (!context) {
            state.SkipWithError("libavcodec has no such decoder");
            break;
        }
        for (size_t at = 0; at + packetBytes <= bytes.size(); at += packetBytes) {
            av_new_packet(packet, int(packetBytes));
            std::memcpy(packet->data, bytes.data() + at, packetBytes);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) == 0)
                av_frame_unref(frame);
        }
        avcodec_free_context(&context);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    reportRealtime(state);
}

void BM_ReferenceNellymoserDecode(benchmark::State& state)
{
    decodeWithReference(state, AV_CODEC_ID_NELLYMOSER, nellymoserBlocks(), media::Nellymoser::kBlockBytes, AV_SAMPLE_FMT_FLT);
}
BENCHMARK(BM_ReferenceNellymoserDecode)->Unit(benchmark::kMillisecond);

// --- G.711 ---

const std::vector<uint8_t>& alawBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out;
        for (int16_t sample : speech8k())
            out.push_back(media::G711::encodeAlaw(sample));
        return out;
    }();
    return bytes;
}

void BM_G711Decode(benchmark::State& state)
{
    const auto& bytes = alawBytes();
    std::vector<int16_t> out(160);
    for (auto _ : state) {
        media::G711Decoder decoder(media::soundformat::kG711Alaw);
        media::SoundData sound;
        sound.format = 0x72;
        decoder.setup(&sound, true, false);
        for (size_t at = 0; at + 160 <= bytes.size(); at += 160) {
            sound.data = bytes.data() + at;
            sound.length = 160;
            decoder.setup(&sound, false, false);
            benchmark::DoNotOptimize(decoder.decode(out.data(), 160, 0));
        }
    }
    reportRealtime(state);
}
BENCHMARK(BM_G711Decode)->Unit(benchmark::kMillisecond);

void BM_ReferenceG711Decode(benchmark::State& state)
{
    decodeWithReference(state, AV_CODEC_ID_PCM_ALAW, alawBytes(), 160, AV_SAMPLE_FMT_S16);
}
BENCHMARK(BM_ReferenceG711Decode)->Unit(benchmark::kMillisecond);

// --- Speex ---

void BM_SpeexDecode(benchmark::State& state)
{
    const auto& packets = speexPackets();
    std::vector<int16_t> out(640);
    for (auto _ : state) {
        auto decoder = media::SoundDecoder::create(media::soundformat::kSpeex);
        media::SoundData sound;
        sound.format = 0xb2;
        decoder->setup(&sound, true, false);
        for (const auto& packet : packets) {
            sound.data = packet.data();
            sound.length = int32_t(packet.size());
            decoder->setup(&sound, false, false);
            benchmark::DoNotOptimize(decoder->decode(out.data(), 640, 0));
        }
    }
    reportRealtime(state);
}
BENCHMARK(BM_SpeexDecode)->Unit(benchmark::kMillisecond);

void BM_ReferenceSpeexDecode(benchmark::State& state)
{
    const auto& packets = speexPackets();
    std::vector<int16_t> out(320);
    for (auto _ : state) {
        void* decoder = speex_decoder_init(&speex_wb_mode);
        int enhance = 1;
        speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (const auto& packet : packets) {
            speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), int(packet.size()));
            while (speex_bits_remaining(&bits) >= 5 && speex_decode_int(decoder, &bits, out.data()) == 0)
                benchmark::DoNotOptimize(out.data());
        }
        speex_bits_destroy(&bits);
        speex_decoder_destroy(decoder);
    }
    reportRealtime(state);
}
BENCHMARK(BM_ReferenceSpeexDecode)->Unit(benchmark::kMillisecond);

// --- Microphone Speex encoding ---

// A microphone that hears the 16 kHz speech, a packet as soon as one is asked for, and ends the
// capture once it has all been heard.
class SpeechCapture final : public media::MicrophoneCapture
{
public:
    SpeechCapture(media::MicrophoneDevice& device, std::promise<void>& heard) : MicrophoneCapture(device), heard_(heard) {}
    bool read(int16_t* samples, bool& gotData, bool&) override
    {
        const auto& speech = speech16k();
        if (at_ + packetSamples_ > speech.size()) {
            if (!told_)
                heard_.set_value();
            told_ = true;
            return false;
        }
        std::memcpy(samples, speech.data() + at_, packetSamples_ * 2);
        at_ += packetSamples_;
        gotData = true;
        return true;
    }
    bool start(int32_t bufferBytes) override
    {
        packetSamples_ = size_t(bufferBytes) / 2;
        return true;
    }
    void stop() override {}
    float referenceLevel() const override { return 1000; }

private:
    std::promise<void>& heard_;
    size_t at_ = 0;
    size_t packetSamples_ = 0;
    bool told_ = false;
};

class SpeechMicrophones final : public media::MicrophonePlatform
{
public:
    int32_t defaultIndex() override { return 0; }
    std::string name(int32_t) override { return "speech"; }
    int32_t count() override { return 1; }
    media::MicrophoneCapture* makeCapture(media::MicrophoneDevice& device) override { return new SpeechCapture(device, *heard); }

    std::promise<void>* heard = nullptr;
};

// A loopback's worth of interest in the packets, which it drops.
class PacketSink final : public media::MicrophoneListener
{
public:
    int32_t targetCount() override { return 1; }
    bool wantsSampleData() override { return false; }
    void deliver(media::StreamMessage* message, uint32_t) override
    {
        bytes += message->payloadSize();
        message->release();
    }
    void activityChanged() override {}

    std::atomic<size_t> bytes {0};
};

// The microphone's capture loop over the speech: gain, activity, the Speex preprocessor and
// encoder two frames a packet, delivery. Nothing counts as silence, so every packet is encoded.
void BM_MicrophoneSpeexEncode(benchmark::State& state)
{
    SpeechMicrophones microphones;
    for (auto _ : state) {
        std::promise<void> heard;
        microphones.heard = &heard;
        media::MicrophoneDevice device(microphones, 0, 50, false);
        device.setCodec("speex");
        device.setSilenceLevel(0, 2000);
        PacketSink sink;
        device.attach(&sink);
        device.updateCapture(false);
        heard.get_future().wait();
        device.detach(&sink);
        device.updateCapture(false);
        benchmark::DoNotOptimize(sink.bytes.load());
    }
    reportRealtime(state);
}
BENCHMARK(BM_MicrophoneSpeexEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same speech through bare libspeexdsp and libspeex as the microphone sets them up: denoise
// and dereverberation, quality 6, voice activity detection, two frames a packet.
void BM_ReferenceSpeexEncode(benchmark::State& state)
{
    const auto& speech = speech16k();
    std::vector<int16_t> frame(320);
    std::vector<char> packet(200);
    for (auto _ : state) {
        void* encoder = speex_encoder_init(&speex_wb_mode);
        int quality = 6, vad = 1, on = 1, suppress = -30;
        speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(encoder, SPEEX_SET_VAD, &vad);
        SpeexPreprocessState* preprocessor = speex_preprocess_state_init(320, 16000);
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
        SpeexBits bits;
        speex_bits_init(&bits);
        for (size_t at = 0; at + 640 <= speech.size(); at += 640) {
            speex_bits_reset(&bits);
            for (size_t part = 0; part < 2; ++part) {
                std::memcpy(frame.data(), speech.data() + at + part * 320, 640);
                speex_preprocess_run(preprocessor, frame.data());
                speex_encode_int(encoder, frame.data(), &bits);
            }
            benchmark::DoNotOptimize(speex_bits_write(&bits, packet.data(), int(packet.size())));
        }
        speex_bits_destroy(&bits);
        speex_preprocess_state_destroy(preprocessor);
        speex_encoder_destroy(encoder);
    }
    reportRealtime(state);
}
BENCHMARK(BM_ReferenceSpeexEncode)->Unit(benchmark::kMillisecond);

} // namespace

// The codecs take their memory from the process heap, which the runtime makes at launch.
int main(int argc, char** argv)
{
    gc::GCHeap::create(gc::HeapSettings());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gc::GCHeap::destroy();
    return 0;
}
