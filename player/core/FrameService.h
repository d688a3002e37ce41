#pragma once

namespace player {

// Platform work the player's content runs once a frame, after the timelines advanced.
class FrameService
{
public:
    virtual void serviceFrame() = 0;

protected:
    ~FrameService() = default;
};

} // namespace player
