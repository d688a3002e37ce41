#pragma once

#include "platform/ios/shell/View.h"

namespace platform {

class CTPlayer;

// The View's stage videos over the player's stage: each stage video the View lays out is the
// script StageVideo at its index in the stage's list, shown through a plane of the View; the
// stage sends the availability reports.
class PlayerStageVideoServices final : public coreplayer::StageVideoServices
{
public:
    explicit PlayerStageVideoServices(CTPlayer& player) : player_(player) {}

    std::unique_ptr<coreplayer::StageVideo> createStageVideo(display::DisplayList& list) override;
    // The report a new availability listener waits for.
    void dispatchPendingEvents(display::DisplayList& list) override;
    void dispatchAvailability(display::DisplayList& list, bool available) override;
    // The software stage leaves its background out while a video shows under it.
    void videosShown(display::DisplayList& list, bool shown) override;

private:
    CTPlayer& player_;
};

} // namespace platform
