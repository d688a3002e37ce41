#pragma once

#include "platform/host/av/Player.h"
#include "platform/host/uikit/View.h"

#include <memory>

namespace platform {

// A view whose backing layer is a player layer: the compositor shows the player's picture due
// now in the view's frame, under the stage view.
class CTVideoView final : public ui::View
{
public:
    explicit CTVideoView(const cg::Rect& frame) : ui::View(frame) {}

    av::PlayerLayer& layer() { return layer_; }
    const av::PlayerLayer& layer() const { return layer_; }
    const std::shared_ptr<av::Player>& player() const { return layer_.player(); }
    void setPlayer(std::shared_ptr<av::Player> player) { layer_.setPlayer(std::move(player)); }

private:
    av::PlayerLayer layer_;
};

} // namespace platform
