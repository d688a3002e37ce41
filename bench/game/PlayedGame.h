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

class PlayedGame
{
public:
    PlayedGame() : host_(platform::host::HostConfig::forTests())
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        platform::host::DeviceProfile device;
        platform::host::DeviceProfile::preset(platform::host::DeviceProfile::kDefaultPreset, device);
        game_ = std::make_unique<testing::GameHarness>(*host_.manualClock(), device);
        std::string error;
        loaded_ = game_->load(GAME_MOVIE_FILE, error);
        game_->stepMs(5000);
        game_->tap(480, 300);
        // The strip's mask takes no touch, as the scroll list leaves it.
        game_->setFlag("pannals.contentMask.visible", false);
    }
    ~PlayedGame()
    {
        game_.reset();
        gc::GCHeap::destroy();
    }
    PlayedGame(const PlayedGame&) = delete;
    PlayedGame& operator=(const PlayedGame&) = delete;

    bool ready() const { return loaded_ && game_->currentFrame() == 4; }
    testing::GameHarness& operator*() { return *game_; }
    testing::GameHarness* operator->() { return game_.get(); }

private:
    platform::host::Host host_;
    std::unique_ptr<testing::GameHarness> game_;
    bool loaded_ = false;
};

} // namespace game::bench
