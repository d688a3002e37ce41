#pragma once

#include "media/vp6/VP6StreamWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media::vp6::testing {

// ffmpeg's decode of an FLV file: each frame's planes in order (Y, U, V and, with alpha, A), or
// empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& flv, int32_t width, int32_t height, bool alpha);

} // namespace media::vp6::testing
