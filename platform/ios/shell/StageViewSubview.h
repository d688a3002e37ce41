#pragma once

namespace platform {

// A native view of script's shown over the player's stage view. Script may put it on the stage
// before the player has a stage view; it is told when one comes, and when the player goes before it.
class StageViewSubview
{
public:
    virtual void stageViewCame() = 0;
    virtual void playerGone() = 0;

protected:
    ~StageViewSubview() = default;
};

} // namespace platform
