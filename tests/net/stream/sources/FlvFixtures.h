#pragma once

// FLV files that ffmpeg writes for the stream-source tests, and ffprobe's reading of them.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace net::flvtest {

using Bytes = std::vector<uint8_t>;

// The command's standard output.
inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

inline Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ffmpeg options of two seconds or more of a 160 x 120 test picture at 10 fps (a keyframe
// a second) and a 440 Hz tone at 22,050 Hz; the codecs and the file follow.
inline std::string ffmpegSources(int seconds)
{
    return "-v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t " +
           std::to_string(seconds) + " -g 10 ";
}

} // namespace net::flvtest
