#pragma once

#include "player/core/CorePlayer.h"

#include <atomic>

namespace player::testing {

// A player without a platform: counts the wake-ups it is asked for and the destruction requests.
class TestPlayer final : public CorePlayer
{
public:
    using CorePlayer::CorePlayer;

    void notifyAsyncMessages() override { ++wakeUps; }
    void destroySelf() override { ++destroyRequests; }

    std::atomic<int> wakeUps{0};
    int destroyRequests = 0;
};

} // namespace player::testing
