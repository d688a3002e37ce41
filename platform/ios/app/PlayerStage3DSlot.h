#pragma once

#include "platform/ios/shell/View.h"

namespace api {
class Stage3DObject;
}

namespace platform {

class CTPlayer;

// The View's first Stage3D slot over the player's stage: the layer is the stage's own once script
// asked for its Stage3D list; until then the slot is empty and there is nothing to serve.
class PlayerStage3DSlot final : public coreplayer::Stage3DSlot
{
public:
    explicit PlayerStage3DSlot(CTPlayer& player) : player_(player) {}

    bool hasContext3D() const override;
    void disposeContext3D(bool recreate) override;
    void pollContextRequest(bool hardware) override;
    // Places the plane of the display context under the layer's rectangle (stage pixels are the
    // screen's), and tells the software stage to leave its background out while the plane shows.
    void update(ViewDisplayContext& context) override;

private:
    api::Stage3DObject* layer() const;

    CTPlayer& player_;
};

} // namespace platform
