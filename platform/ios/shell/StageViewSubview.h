#pragma once

#include "platform/host/cg/AffineTransform.h"

#include <cstdint>

namespace platform {

namespace ui {
class View;
}

// A native view of script's shown over the player's stage view. Script may put it on the stage
// before the player has a stage view; it is told when one comes, and when the player goes before it.
class StageViewSubview
{
public:
    // The tag of a web view among the stage view's subviews: the stage view's hit test tells it
    // of every hit, inside or not.
    static constexpr int64_t kWebViewTag = 467798;

    virtual void stageViewCame() = 0;
    virtual void playerGone() = 0;
    // The view shown, for the stage view's hit test; null when none.
    virtual ui::View* nativeView() { return nullptr; }
    // A hit test of the stage view found the point inside the native view or not; the point in
    // window coordinates, (0, 0) when outside.
    virtual void stageViewHit(bool, const cg::Point&) {}

protected:
    ~StageViewSubview() = default;
};

} // namespace platform
