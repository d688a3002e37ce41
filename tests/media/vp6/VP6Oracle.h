#pragma once

#include "media/vp6/VP6StreamWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media::vp6::testing {

// A directory of its own under the system's temporary one, removed with its files.
class ScratchDirectory
{
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// ffmpeg's decode of an FLV file: each frame's planes in order (Y, U, V and, with alpha, A), or
// empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& flv, int32_t width, int32_t height, bool alpha);

} // namespace media::vp6::testing
