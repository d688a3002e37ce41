#include "media/vp6/VP6Oracle.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace media::vp6::testing {

std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& flv, int32_t width, int32_t height, bool alpha)
{
    const std::string raw = flv + ".yuv";
    const std::string command = std::string(FFMPEG) + " -v error -y -i '" + flv + "' -fps_mode passthrough -f rawvideo -pix_fmt " +
                                (alpha ? "yuva420p" : "yuv420p") + " '" + raw + "'";
    std::vector<std::vector<uint8_t>> frames;
    if (std::system(command.c_str()) != 0)
        return frames;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(raw.c_str());
    const size_t luma = size_t(width) * height, chroma = size_t(width / 2) * (height / 2);
    const size_t size = luma * (alpha ? 2 : 1) + 2 * chroma;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
    return frames;
}

} // namespace media::vp6::testing
