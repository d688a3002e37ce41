#pragma once

// The game past its title page, in the room "main", on the test host's manual clock: what the
// game's benchmarks start from.

#include "tests/game/GameHarness.h"

#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "platform/host/core/Host.h"
#include "platform/host/core/ManualClock.h"

#include <memory>
#include <string>

namespace game::bench {

// The host, its heap and the harness with a movie loaded, its first frame not yet stepped.
class StartedGame
{
public:
    explicit StartedGame(const char* moviePath) : host_(platform::host::HostConfig::forTests())
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        platform::host::DeviceProfile device;
        platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device);
        game_ = std::make_unique<testing::GameHarness>(*host_.manualClock(), device);
        loaded_ = game_->load(moviePath, error_);
    }
    ~StartedGame()
    {
        game_.reset();
        gc::GCHeap::destroy();
    }
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

    bool loaded() const { return loaded_; }
    const std::string& error() const { return error_; }
    testing::GameHarness& operator*() { return *game_; }
    testing::GameHarness* operator->() { return game_.get(); }

private:
    platform::host::Host host_;
    std::unique_ptr<testing::GameHarness> game_;
    std::string error_;
    bool loaded_ = false;
};

class PlayedGame : public StartedGame
{
public:
    PlayedGame() : StartedGame(GAME_MOVIE_FILE)
    {
        (*this)->stepMs(5000);
        (*this)->tap(480, 300);
        // The strip's mask takes no touch, as the scroll list leaves it.
        (*this)->setFlag("pannals.contentMask.visible", false);
    }

    bool ready() { return loaded() && (*this)->currentFrame() == 4; }
};

} // namespace game::bench
