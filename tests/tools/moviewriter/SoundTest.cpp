// Event sounds from WAV and MP3 files: the format byte, sample count and data the tag carries.
#include "ScratchDirectory.h"

#include "tools/movieinspect/MovieInspector.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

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

} // namespace
