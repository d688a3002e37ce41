// Event sounds from WAV and MP3 files: the format byte, sample count and data the tag carries.
#include "ScratchDirectory.h"

#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

std::string inspect(const std::string& description, const std::string& assets)
{
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_TRUE(tools::MovieScript::parse(description, writer, compression, error, "sounds", assets)) << error;
    std::string report;
    EXPECT_TRUE(tools::MovieInspector::inspect(writer.build(compression), report)) << report;
    return report;
}

TEST(MovieWriterSounds, WavAndMp3FilesGiveTheirFormatsAndSampleCounts)
{
    ScratchDirectory scratch;
    // 22050 Hz 16-bit stereo PCM, 5 sample frames.
    std::string wav = "RIFF" + std::string("\x38\0\0\0", 4) + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0", 20)
        + "data" + std::string("\x14\0\0\0", 4) + std::string(20, '\x01');
    scratch.write("tone.wav", wav);
    // Three MPEG-1 layer 3 frames of 128 kbit/s at 44100 Hz, joint stereo: 417 bytes each, behind an ID3v2 tag.
    std::string frame = std::string("\xFF\xFB\x90\x44", 4) + std::string(413, '\0');
    scratch.write("music.mp3", std::string("ID3\x04\0\0\0\0\0\x02", 10) + "xy" + frame + frame + frame);
    const std::string report = inspect("sound tone wav tone.wav\nsound music mp3 music.mp3 seek 1105\nshowframe\n", scratch.dir);
    EXPECT_NE(report.find("character 1 sound\n  format 3 rate 2 bits 16 channels 2 samples 5 data 20\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("character 2 sound\n  format 2 rate 3 bits 16 channels 2 samples 3456 data 1253\n"), std::string::npos)
        << report;

    scratch.write("odd.wav", "RIFF" + std::string("\x24\0\0\0", 4) + "WAVEfmt "
                                 + std::string("\x10\0\0\0\x01\0\x01\0\x80\xBB\0\0\0\x77\x01\0\x02\0\x10\0", 20) + "data"
                                 + std::string(4, '\0'));
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    EXPECT_FALSE(tools::MovieScript::parse("sound odd wav odd.wav\n", writer, compression, error, "sounds", scratch.dir));
    EXPECT_EQ(error, "sounds:1: sample rate 48000 is not 5512, 11025, 22050 or 44100");
}

// The ADPCM decoder as the player reads the format: codes MSB first, blocks of 4096 frames.
std::vector<int16_t> decodeAdpcm(const std::vector<uint8_t>& data, int channels, size_t frames)
{
    static const int16_t steps[89] = {7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60,
        66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
        658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026,
        4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
        22385, 24623, 27086, 29794, 32767};
    static const int tables[4][16] = {{-1, 2}, {-1, -1, 2, 4}, {-1, -1, -1, -1, 2, 4, 6, 8},
                                      {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};
    size_t bit = 0;
    auto read = [&](int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = value << 1 | (bit / 8 < data.size() ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0);
        return value;
    };
    const int codeBits = int(read(2)) + 2;
    int32_t predictor[2] = {};
    int index[2] = {};
    std::vector<int16_t> out;
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int c = 0; c < channels; ++c) {
            if (frame % 4096 == 0) {
                predictor[c] = int16_t(read(16));
                index[c] = int(read(6));
            } else {
                const uint32_t code = read(codeBits);
                int32_t step = steps[std::clamp(index[c], 0, 88)], diff = 0;
                for (uint32_t mask = 1u << (codeBits - 2); mask; mask >>= 1, step >>= 1)
                    diff += (code & mask) ? step : 0;
                diff += step;
                predictor[c] = std::clamp(predictor[c] + ((code >> (codeBits - 1)) ? -diff : diff), -32768, 32767);
                index[c] = std::clamp(index[c] + tables[codeBits - 2][code & ((1u << (codeBits - 1)) - 1)], 0, 88);
            }
            out.push_back(int16_t(predictor[c]));
        }
    }
    return out;
}

TEST(MovieWriterSounds, AdpcmFollowsTheSourceAndRestartsEveryBlock)
{
    ScratchDirectory scratch;
    const size_t frames = 5000;
    std::vector<int16_t> source;
    for (size_t i = 0; i < frames; ++i) {
        source.push_back(int16_t(12000 * std::sin(double(i) / 16)));
        source.push_back(int16_t(8000 * std::cos(double(i) / 6)));
    }
    std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0", 20)
        + "data";
    const uint32_t size = uint32_t(source.size() * 2);
    wav += std::string({char(size), char(size >> 8), char(size >> 16), char(size >> 24)});
    wav.append(reinterpret_cast<const char*>(source.data()), size);
    scratch.write("tone.wav", wav);
    for (int bits : {2, 3, 4, 5}) {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        ASSERT_TRUE(tools::MovieScript::parse("sound s adpcm tone.wav bits " + std::to_string(bits) + "\n", writer, compression,
                                              error, "sounds", scratch.dir))
            << error;
        const std::vector<uint8_t> movie = writer.uncompressed();
        // The DefineSound tag follows the 13-byte prefix and header behind its long tag header.
        ASSERT_EQ(movie[13] | movie[14] << 8, 14 << 6 | 0x3F);
        const std::vector<uint8_t> body(movie.begin() + 19, movie.end() - 2);
        EXPECT_EQ(body[2], 0x1B);
        EXPECT_EQ(uint32_t(body[3] | body[4] << 8 | body[5] << 16 | body[6] << 24), frames);
        const std::vector<int16_t> decoded = decodeAdpcm(std::vector<uint8_t>(body.begin() + 7, body.end()), 2, frames);
        double deviation = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            deviation += std::abs(decoded[i] - source[i]);
        // The mean error halves with every bit of code.
        EXPECT_LT(deviation / double(decoded.size()), 800 >> (bits - 1)) << bits;
        for (size_t at : {size_t(0), size_t(4096 * 2), size_t(4096 * 2 + 1)})
            EXPECT_EQ(decoded[at], source[at]) << bits;
    }
}

} // namespace
