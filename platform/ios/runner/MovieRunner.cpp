#include "platform/ios/runner/MovieRunner.h"

#include "display/ScriptPlayer.h"
#include "platform/host/core/Host.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/core/ManualClock.h"
#include "platform/ios/runner/MovieHost.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/ASyncManager.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr uint64_t kNanosecondsPerSecond = 1000000000;
constexpr uint64_t kStepsPerSecond = 60;

// What a step did: the frames it ran and the root's frame after them, or only timers.
std::string stepDecision(const player::CorePlayer& player, int32_t framesBefore, const display::ScriptPlayer* root)
{
    int32_t frames = player.statsFrames - framesBefore;
    if (!player.movieStarted)
        return "waiting";
    if (frames == 0)
        return "timers";
    std::string text = frames == 1 ? "frame " : std::to_string(frames) + " frames to ";
    return text + std::to_string(root->currentFrame() + 1);
}

} // namespace

bool MovieRunner::readMovie(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[64 * 1024];
    while (size_t count = std::fread(chunk, 1, sizeof chunk, file))
        bytes.insert(bytes.end(), chunk, chunk + count);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        error = "cannot read '" + path + "'";
    return !failed;
}

int MovieRunner::play(const host::HostConfig& given, const std::vector<uint8_t>& bytes, std::FILE* out, std::FILE* err)
{
    // Headless on the manual clock whatever the environment: a run is reproducible.
    host::HostConfig config = given;
    config.mode = host::HostConfig::Mode::headless;
    config.clock = host::HostConfig::ClockKind::manual;
    host::Host host(config);
    host::ManualClock& clock = *host.manualClock();

    player::ASyncManager async;
    CTPlayer player(async, nullptr);
    std::vector<std::string> events;
    MovieHost movie(player, [&events, &config](const std::string& line) {
        if (config.trace)
            events.push_back(line);
    });
    auto printEvents = [&events, out] {
        for (const std::string& line : events)
            std::fprintf(out, "%s\n", line.c_str());
        events.clear();
    };

    std::string error;
    if (!movie.load(bytes, config.moviePath, error)) {
        std::fprintf(err, "ravelmoor: %s\n", error.c_str());
        return kUnreadableMovieExitCode;
    }
    if (config.trace) {
        std::fprintf(out, "load: %d frames at %g per second, %dx%d\n", movie.root()->frameCount(),
                     movie.root()->frameRate(), player.rootMovieWidth, player.rootMovieHeight);
        printEvents();
    }
    for (int step = 1; step <= config.frameCount; ++step) {
        clock.advanceTo(step * kNanosecondsPerSecond / kStepsPerSecond);
        int32_t framesBefore = player.statsFrames;
        player.doPlay(1);
        if (config.trace) {
            std::fprintf(out, "step %d t=%d: %s\n", step, player.clockMs(),
                         stepDecision(player, framesBefore, movie.root()).c_str());
            printEvents();
        }
    }
    if (config.trace) {
        std::string report = player.frameRateReportLine();
        while (!report.empty() && (report.back() == '\n' || report.back() == '\r'))
            report.pop_back();
        std::fprintf(out, "%s\n", report.c_str());
    }
    if (config.tree)
        std::fputs(movie.dumpTree().c_str(), out);
    return 0;
}

} // namespace platform
