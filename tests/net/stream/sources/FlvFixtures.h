#pragma once

// FLV files that ffmpeg writes for the stream-source tests, and ffprobe's reading of them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The bytes a command writes to its output.
inline std::vector<uint8_t> bytesOf(const std::string& command)
{
    std::vector<uint8_t> bytes;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        uint8_t buffer[65536];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
            bytes.insert(bytes.end(), buffer, buffer + got);
        pclose(pipe);
    }
    return bytes;
}

// Peak signal to noise of two pictures' colour bytes (blue, green, red and a fourth left out), in dB.
inline double psnr(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double squares = 0;
    for (size_t i = 0; i < pixels * 4; ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    const double mean = squares / double(pixels * 3);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

inline Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The byte position ffprobe gives the file's first packet at or after the time; -1 for none.
inline long long firstPacketFrom(const std::string& path, double seconds)
{
    std::istringstream lines(run("ffprobe -v error -show_entries packet=pts_time,pos -of csv=p=0 " + path));
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        long long position = 0;
        if (std::sscanf(line.c_str(), "%lf,%lld", &time, &position) == 2 && time >= seconds)
            return position;
    }
    return -1;
}

// The ffmpeg options of two seconds or more of a 160 x 120 test picture at 10 fps (a keyframe
// a second) and a 440 Hz tone at 22,050 Hz; the codecs and the file follow.
inline std::string ffmpegSources(int seconds)
{
    return "-v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t " +
           std::to_string(seconds) + " -g 10 ";
}

} // namespace net::flvtest
