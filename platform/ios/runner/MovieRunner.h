#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

namespace host {
struct HostConfig;
}

// `ravelmoor run`: plays a movie headless on the manual clock, one player step per 60 Hz tick,
// and prints what the options ask for.
class MovieRunner
{
public:
    static constexpr int kUnreadableMovieExitCode = 1;

    // The whole file; false with a one-line reason.
    static bool readMovie(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    // Exit code 0, or 1 with the reader's error on err when the bytes are not a playable movie.
    static int play(const host::HostConfig& config, const std::vector<uint8_t>& bytes, std::FILE* out, std::FILE* err);
};

} // namespace platform
