#pragma once

// The game's movie played by the real player, headless on the manual clock, as `ravelmoor run`
// plays it: a device profile of the test's choice, steps counted in frames or milliseconds, and
// taps and drags at stage points. Reading the document's fields by name joins once the player
// runs the movie's scripts.

#include "platform/host/core/DeviceProfile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::host {
class ManualClock;
}

namespace game::testing {

class GameHarness
{
public:
    // The profile is installed for the harness's life; the clock is the test host's.
    GameHarness(platform::host::ManualClock& clock, const platform::host::DeviceProfile& device);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Loads the movie into level 0; false with the reason when it is not a whole movie.
    bool load(const std::string& path, std::string& error);

    // Player steps at 60 a second until the time has passed.
    void stepMs(int32_t ms);
    // Player steps until the main timeline has shown that many more frames.
    void stepFrames(int32_t frames);
    // A press and a release at one stage point, then a step.
    void tap(int32_t x, int32_t y);
    // A press at one point, a move to another and a release there, a step after each.
    void drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);

    // The target path of what a pointer at the stage point reaches ("" for the stage itself).
    std::string objectAt(int32_t x, int32_t y);
    // The main timeline's current frame, from 1.
    int32_t currentFrame() const;
    int64_t clockMs() const;

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

} // namespace game::testing
