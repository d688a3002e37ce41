#pragma once

#include "display/bitmap/BitmapDecodeJob.h"

namespace player {
class CorePlayer;
}

namespace platform {

// The player's shared background worker as the bitmap layer's decode queue: each decode runs on the
// worker's thread and completes in the player's message delivery. The worker is made on first use.
class BitmapDecodeWorker final : public display::BackgroundDecodeQueue
{
public:
    explicit BitmapDecodeWorker(player::CorePlayer* player) : player_(player) {}

    void enqueue(display::BackgroundDecodeJob* job) override;

private:
    player::CorePlayer* player_;
};

} // namespace platform
