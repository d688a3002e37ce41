#pragma once

#include <cstdint>
#include <limits>
#include <cstdio>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}
namespace player {
class CorePlayer;
}

namespace platform {

class ApplicationServices;
class CTAppController;

namespace host {
struct HostConfig;
}

// `ravelmoor run`: launches the application, plays a movie in its runtime's player on the manual
// clock, one player step per 60 Hz tick of the main run loop (which runs the application's other
// timers and performs between them), prints or writes what the options ask for, and ends the
// application. Windowed (a display, or --window) it shows each frame in a
// window paced to real time and takes the window's pointer and keys as input; the frames and
// `shot` files are the headless ones.
class MovieRunner
{
public:
    static constexpr int kUnreadableMovieExitCode = 1;
    static constexpr int kBadOptionExitCode = 2;

    // The runner's own options, beside the host's.
    struct Options
    {
        // Where each step's frame goes as a PNG file; empty: no frames are written.
        std::string pngFolder;
        // Only the first step and every Nth after it.
        int32_t every = 1;
        // Only the input's shots go to the folder, no step's frame.
        bool shotsOnly = false;
        // "cpu", "direct" or "gpu": the render mode of the player and its View, in place of the
        // descriptor's. Frames are what the stage view's layer shows after the View presented.
        std::string renderMode;
        // Windowed runs: device pixels per window pixel side.
        int32_t zoom = 1;
        // Where the game's recorded service calls go, one line each; empty: nowhere.
        std::string serviceLogPath;
        // "text" or "json": the run's frame times, collector pauses and peak memory at its end.
        std::string stats;
        // host or host:port of a profiling tool, left on the companion board the application
        // reads at launch; empty: no telemetry.
        std::string telemetryAddress;
        // KEY=VALUE lines of the telemetry configuration left on the board beside the address.
        std::vector<std::string> telemetrySettings;
        // The system clock paces the run, so that media a server sends in real time plays as it
        // comes; the manual clock would run ahead of it.
        bool realTime = false;
        // The remote debugger's machine, or "listen:PORT" to wait for it on this machine's port;
        // empty: the application does not debug.
        std::string debugger;
        // Windowed runs without an input script: the device sits at this latitude and longitude
        // (both NaN: location services are off). Headless, the script's location lines answer.
        double latitude = std::numeric_limits<double>::quiet_NaN();
        double longitude = std::numeric_limits<double>::quiet_NaN();
    };

    // A negative frame count runs until the input's quit line or the window's close.
    // The application delegate launches in the host's first two run-loop turns; the root content
    // is the movie of the configuration when it names one (its bytes given), else the bundle's
    // content the runtime loaded. The initial invoke follows its load, and the delegate's
    // termination ends the run. Exit code 0; 1 with the reader's error on err when the root
    // content is not a playable movie; 2 when the runtime asked for no content, the frame folder
    // cannot be written (before the first frame), a frame fails to write, a drawn run's GL or
    // display context cannot be made or the runtime made no player.
    static int play(const host::HostConfig& config, const Options& options, const std::vector<uint8_t>& bytes,
                    CTAppController& application, ApplicationServices& services, std::FILE* out, std::FILE* err);
};

} // namespace platform
