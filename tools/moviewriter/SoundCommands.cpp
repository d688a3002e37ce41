#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

#include <algorithm>

namespace tools {

namespace {

uint32_t le(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

int rateCode(uint32_t rate)
{
    switch (rate) {
    case 5512: case 5513: return 0;
    case 11025: return 1;
    case 22050: return 2;
    case 44100: return 3;
    default: throw DescriptionError("sample rate " + std::to_string(rate) + " is not 5512, 11025, 22050 or 44100");
    }
}

// Format byte, sample count and data of an uncompressed little-endian PCM sound from a WAV file.
void readWav(const std::vector<uint8_t>& file, const std::string& path, uint8_t& format, uint32_t& samples,
             std::vector<uint8_t>& data)
{
    if (file.size() < 12 || std::string(file.begin(), file.begin() + 4) != "RIFF" || std::string(file.begin() + 8, file.begin() + 12) != "WAVE")
        throw DescriptionError("\"" + path + "\" is not a WAV file");
    uint32_t channels = 0, rate = 0, bits = 0;
    bool hasFormat = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        const size_t size = le(file, at + 4, 4);
        if (size > file.size() - at - 8)
            throw DescriptionError("\"" + path + "\" is cut short");
        if (id == "fmt " && size >= 16) {
            if (le(file, at + 8, 2) != 1)
                throw DescriptionError("\"" + path + "\" is not PCM");
            channels = le(file, at + 10, 2);
            rate = le(file, at + 12, 4);
            bits = le(file, at + 22, 2);
            hasFormat = true;
        } else if (id == "data" && hasFormat) {
            if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16))
                throw DescriptionError("\"" + path + "\" is not 8 or 16-bit mono or stereo");
            format = uint8_t(3 << 4 | rateCode(rate) << 2 | (bits == 16 ? 2 : 0) | (channels == 2 ? 1 : 0));
            data.assign(file.begin() + long(at) + 8, file.begin() + long(at + 8 + size));
            samples = uint32_t(size / (channels * bits / 8));
            return;
        }
        at += 8 + size + (size & 1);
    }
    throw DescriptionError("\"" + path + "\" has no PCM data");
}

// Format byte, sample count and frames of an MP3 file (an ID3v2 tag in front is skipped).
void readMp3(const std::vector<uint8_t>& file, const std::string& path, uint8_t& format, uint32_t& samples,
             std::vector<uint8_t>& data)
{
    static constexpr int bitrates[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    static constexpr int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    size_t at = 0;
    if (file.size() >= 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
        at = 10 + (size_t(file[6] & 0x7F) << 21 | size_t(file[7] & 0x7F) << 14 | size_t(file[8] & 0x7F) << 7 | (file[9] & 0x7F));
    const size_t first = at;
    samples = 0;
    format = 0;
    while (at + 4 <= file.size() && file[at] == 0xFF && (file[at + 1] & 0xE0) == 0xE0) {
        const int version = file[at + 1] >> 3 & 3;
        const int layer = file[at + 1] >> 1 & 3;
        const int bitrate = bitrates[version == 3 ? 1 : 0][file[at + 2] >> 4];
        const int rate = (file[at + 2] >> 2 & 3) < 3 ? rates[version][file[at + 2] >> 2 & 3] : 0;
        if (layer != 1 || version == 1 || !bitrate || !rate)
            throw DescriptionError("\"" + path + "\" holds a frame that is not MPEG layer 3");
        const size_t length = size_t((version == 3 ? 144 : 72) * bitrate * 1000 / rate + (file[at + 2] >> 1 & 1));
        if (!format)
            format = uint8_t(2 << 4 | rateCode(uint32_t(rate)) << 2 | 2 | ((file[at + 3] >> 6) == 3 ? 0 : 1));
        samples += version == 3 ? 1152 : 576;
        at += length;
    }
    if (!format || at > file.size())
        throw DescriptionError("\"" + path + "\" is not a whole MP3 stream");
    data.assign(file.begin() + long(first), file.begin() + long(at));
}

// The frames of an MP3 file for a stream: every frame whole and of one rate and channel layout,
// none in free format. An ID3v2 tag in front and an ID3v1 tag at the end are skipped.
struct Mp3Frames {
    uint32_t rate = 0;
    bool stereo = false;
    uint32_t samplesPerFrame = 0;
    std::vector<std::pair<size_t, size_t>> frames; // offset, length
};

Mp3Frames scanMp3Frames(const std::vector<uint8_t>& file, const std::string& path)
{
    static constexpr int bitrates[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                            {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    static constexpr int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    size_t at = 0;
    if (file.size() >= 10 && file[0] == 'I' && file[1] == 'D' && file[2] == '3')
        at = 10 + (size_t(file[6] & 0x7F) << 21 | size_t(file[7] & 0x7F) << 14 | size_t(file[8] & 0x7F) << 7 | (file[9] & 0x7F));
    Mp3Frames result;
    while (at < file.size()) {
        if (file.size() - at == 128 && file[at] == 'T' && file[at + 1] == 'A' && file[at + 2] == 'G')
            break;
        const std::string where = "\"" + path + "\" at byte " + std::to_string(at);
        if (file.size() - at < 4 || file[at] != 0xFF || (file[at + 1] & 0xE0) != 0xE0)
            throw DescriptionError(where + ": not an MP3 frame");
        const int version = file[at + 1] >> 3 & 3;
        const int layer = file[at + 1] >> 1 & 3;
        const int bitrateIndex = file[at + 2] >> 4;
        const int rateIndex = file[at + 2] >> 2 & 3;
        if (layer != 1 || version == 1 || rateIndex == 3 || bitrateIndex == 15)
            throw DescriptionError(where + ": a damaged or non-layer-3 frame");
        if (bitrateIndex == 0)
            throw DescriptionError(where + ": a free-format frame");
        const uint32_t rate = uint32_t(rates[version][rateIndex]);
        const bool stereo = (file[at + 3] >> 6) != 3;
        const size_t length = size_t((version == 3 ? 144 : 72) * bitrates[version == 3 ? 1 : 0][bitrateIndex] * 1000 / int(rate)
                                     + (file[at + 2] >> 1 & 1));
        if (length > file.size() - at)
            throw DescriptionError(where + ": a frame cut short");
        if (result.frames.empty()) {
            result.rate = rate;
            result.stereo = stereo;
            result.samplesPerFrame = version == 3 ? 1152 : 576;
        } else if (rate != result.rate || stereo != result.stereo) {
            throw DescriptionError(where + ": the frame changes the stream's rate or channels");
        }
        result.frames.emplace_back(at, length);
        at += length;
    }
    if (result.frames.empty())
        throw DescriptionError("\"" + path + "\" holds no MP3 frames");
    return result;
}

constexpr int16_t adpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// ADPCM of the movie format: the code size, then blocks of 4096 frames whose first frame holds each
// channel's sample and step index, every other frame one code per channel.
std::vector<uint8_t> encodeAdpcm(const std::vector<int16_t>& samples, int channels, int codeBits)
{
    static constexpr int8_t indexTables[4][16] = {{-1, 2},
                                                  {-1, -1, 2, 4},
                                                  {-1, -1, -1, -1, 2, 4, 6, 8},
                                                  {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};
    const int8_t* indexTable = indexTables[codeBits - 2];
    int32_t predictor[2] = {0, 0};
    int index[2] = {0, 0};
    TagBody out;
    out.bits(uint32_t(codeBits - 2), 2);
    const size_t frames = samples.size() / size_t(channels);
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int c = 0; c < channels; ++c) {
            const int32_t sample = samples[frame * size_t(channels) + size_t(c)];
            if (frame % 4096 == 0) {
                predictor[c] = sample;
                out.signedBits(sample, 16).bits(uint32_t(index[c]), 6);
                continue;
            }
            int32_t diff = sample - predictor[c];
            const bool negative = diff < 0;
            diff = negative ? -diff : diff;
            int32_t step = adpcmSteps[index[c]];
            int32_t reconstructed = 0;
            uint32_t magnitude = 0;
            for (uint32_t bit = 1u << (codeBits - 2); bit; bit >>= 1) {
                if (diff >= step) {
                    magnitude |= bit;
                    diff -= step;
                    reconstructed += step;
                }
                step >>= 1;
            }
            reconstructed += step;
            predictor[c] = std::clamp(predictor[c] + (negative ? -reconstructed : reconstructed), -32768, 32767);
            index[c] = std::clamp(index[c] + indexTable[magnitude], 0, 88);
            out.bits((negative ? 1u << (codeBits - 1) : 0) | magnitude, codeBits);
        }
    }
    out.flushBits();
    return out.data();
}

} // namespace

// SOUNDINFO: [stop] [nomultiple] [in N] [out N] [loops N] [envelope POS:LEFT:RIGHT...]
void MovieDescription::soundInfo(DescriptionLine& words, TagBody& body)
{
    uint32_t flags = 0, in = 0, out = 0, loops = 0;
    std::vector<std::vector<uint8_t>> envelope;
    for (;;) {
        if (words.accept("stop"))
            flags |= 0x20;
        else if (words.accept("nomultiple"))
            flags |= 0x10;
        else if (words.accept("in"))
            in = uint32_t(words.integer("in point", 0, 0xFFFFFFFFll)), flags |= 0x01;
        else if (words.accept("out"))
            out = uint32_t(words.integer("out point", 0, 0xFFFFFFFFll)), flags |= 0x02;
        else if (words.accept("loops"))
            loops = uint32_t(words.integer("loop count", 0, 65535)), flags |= 0x04;
        else if (words.accept("envelope"))
            envelope.push_back(words.hexWord("envelope point (8 bytes)")), flags |= 0x08;
        else
            break;
    }
    body.u8(flags);
    if (flags & 0x01)
        body.u32(in);
    if (flags & 0x02)
        body.u32(out);
    if (flags & 0x04)
        body.u16(loops);
    if (flags & 0x08) {
        body.u8(uint32_t(envelope.size()));
        for (const auto& point : envelope) {
            if (point.size() != 8)
                throw DescriptionError("an envelope point is 8 bytes");
            body.bytes(point);
        }
    }
}

// sound NAME wav FILE | adpcm FILE [bits N] | mp3 FILE [seek N] | raw FORMAT RATE BITS CHANNELS SAMPLES HEX (ADPCM and other formats)
// streamhead FORMAT RATE BITS CHANNELS SAMPLESPERBLOCK [latency N] | streamblock HEX | startsound SOUND [soundinfo]
// streamsound NAME mp3 FILE [latency N]
bool MovieDescription::soundCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "sound") {
        const uint16_t id = defineSymbol(words.word("sound"));
        const std::string kind = words.word("sound kind");
        uint8_t format = 0;
        uint32_t samples = 0;
        std::vector<uint8_t> data;
        TagBody body;
        if (kind == "adpcm") {
            // adpcm FILE.wav [bits 2-5]: the WAV's PCM coded as ADPCM (4-bit codes by default).
            const std::string path = words.word("sound file");
            std::vector<uint8_t> pcm;
            readWav(readAsset(path), path, format, samples, pcm);
            const int codeBits = words.accept("bits") ? int(words.integer("code bits", 2, 5)) : 4;
            const int channels = (format & 1) + 1;
            std::vector<int16_t> values;
            if (format & 2) {
                for (size_t i = 0; i + 1 < pcm.size(); i += 2)
                    values.push_back(int16_t(pcm[i] | pcm[i + 1] << 8));
            } else {
                for (uint8_t byte : pcm)
                    values.push_back(int16_t((byte - 128) * 256));
            }
            // The decoder plays ADPCM only as 16-bit sound.
            format = uint8_t(1 << 4 | (format & 0x0C) | 2 | (format & 1));
            data = encodeAdpcm(values, channels, codeBits);
        } else if (kind == "wav" || kind == "mp3") {
            const std::string path = words.word("sound file");
            const std::vector<uint8_t> file = readAsset(path);
            if (kind == "wav") {
                readWav(file, path, format, samples, data);
            } else {
                readMp3(file, path, format, samples, data);
                const int32_t seek = words.accept("seek") ? int32_t(words.integer("seek samples", -32768, 32767)) : 0;
                data.insert(data.begin(), {uint8_t(seek), uint8_t(uint32_t(seek) >> 8)});
            }
        } else if (kind == "raw") {
            const uint32_t coding = uint32_t(words.integer("sound format", 0, 15));
            const uint32_t rate = uint32_t(words.integer("rate code", 0, 3));
            const uint32_t bits = uint32_t(words.integer("sample bits", 8, 16));
            const uint32_t channels = uint32_t(words.integer("channels", 1, 2));
            samples = uint32_t(words.integer("sample count", 0, 0xFFFFFFFFll));
            format = uint8_t(coding << 4 | rate << 2 | (bits == 16 ? 2 : 0) | (channels == 2 ? 1 : 0));
            data = words.hexBytes();
        } else {
            throw DescriptionError("sound kind \"" + kind + "\" is not wav, adpcm, mp3 or raw");
        }
        definition(14, body.u16(id).u8(format).u32(samples).bytes(data));
    } else if (command == "streamhead") {
        const uint32_t coding = uint32_t(words.integer("sound format", 0, 15));
        const uint32_t rate = uint32_t(words.integer("rate code", 0, 3));
        const uint32_t bits = uint32_t(words.integer("sample bits", 8, 16));
        const uint32_t channels = uint32_t(words.integer("channels", 1, 2));
        const uint32_t perBlock = uint32_t(words.integer("samples per block", 0, 65535));
        const uint32_t format = rate << 2 | (bits == 16 ? 2 : 0) | (channels == 2 ? 1 : 0);
        TagBody body;
        body.u8(format).u8(coding << 4 | format).u16(perBlock);
        if (coding == 2)
            body.u16(uint32_t(words.accept("latency") ? words.integer("latency seek", -32768, 32767) : 0));
        control(45, body);
    } else if (command == "streamsound") {
        // streamsound NAME mp3 FILE [latency N]: SoundStreamHead2, then one block per frame of
        // this timeline from here on, each holding the frames that end within its frame's time.
        const std::string name = words.word("stream name");
        if (words.word("stream kind") != "mp3")
            throw DescriptionError("stream sound \"" + name + "\" is not mp3");
        const std::string path = words.word("sound file");
        const std::vector<uint8_t> file = readAsset(path);
        const Mp3Frames mp3 = scanMp3Frames(file, path);
        const int32_t latency = words.accept("latency") ? int32_t(words.integer("latency seek", -32768, 32767)) : 0;
        const double framesPerSecond = movie_.rawFrameRate() / 256.0;
        if (framesPerSecond <= 0)
            throw DescriptionError("a stream sound needs a frame rate above 0");
        const double perFrame = mp3.rate / framesPerSecond;
        if (perFrame > 65535)
            throw DescriptionError("stream sound \"" + name + "\" has more than 65535 samples per frame");
        const uint32_t format = uint32_t(rateCode(mp3.rate) << 2 | 2 | (mp3.stereo ? 1 : 0));
        control(45, TagBody().u8(format).u8(2 << 4 | format).u16(uint32_t(perFrame + 0.5)).u16(uint32_t(latency)));
        StreamSound stream;
        stream.name = name;
        size_t next = 0;
        for (uint64_t block = 0; next < mp3.frames.size(); ++block) {
            const double blockStart = double(block) * perFrame;
            const double blockEnd = double(block + 1) * perFrame;
            const uint64_t firstSample = uint64_t(next) * mp3.samplesPerFrame;
            size_t last = next;
            while (last < mp3.frames.size() && double(uint64_t(last + 1) * mp3.samplesPerFrame) <= blockEnd)
                ++last;
            TagBody body;
            const uint32_t samples = uint32_t((last - next) * mp3.samplesPerFrame);
            // The seek counts the samples of the first frame that lie before this frame's time.
            const int64_t seek = samples ? int64_t(blockStart + 0.5) - int64_t(firstSample) : 0;
            body.u16(samples).u16(uint32_t(std::clamp<int64_t>(seek, 0, 32767)));
            for (size_t i = next; i < last; ++i)
                body.bytes(file.data() + mp3.frames[i].first, mp3.frames[i].second);
            stream.blocks.push_back(body.data());
            next = last;
        }
        streams_[&timeline()] = std::move(stream);
    } else if (command == "streamblock") {
        control(19, TagBody().bytes(words.accept("file") ? readAsset(words.word("file")) : words.hexBytes()));
    } else if (command == "startsound") {
        TagBody body;
        body.u16(symbol(words.word("sound")));
        soundInfo(words, body);
        control(15, body);
    } else {
        return false;
    }
    return true;
}

void MovieDescription::streamBlockForFrame()
{
    const auto found = streams_.find(&timeline());
    if (found == streams_.end())
        return;
    StreamSound& stream = found->second;
    control(19, TagBody().bytes(stream.blocks.front()));
    stream.blocks.pop_front();
    if (stream.blocks.empty())
        streams_.erase(found);
}

void MovieDescription::checkStreamsEnded(const MovieWriter& ending) const
{
    const auto found = streams_.find(&ending);
    if (found != streams_.end())
        throw DescriptionError("stream sound \"" + found->second.name + "\" needs " + std::to_string(found->second.blocks.size())
                               + " more frames");
}

} // namespace tools
