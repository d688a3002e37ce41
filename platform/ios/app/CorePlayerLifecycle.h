#pragma once

#include "platform/ios/app/PlayerLifecycleListener.h"

#include "player/core/CorePlayer.h"

namespace platform {

// The process's lifecycle listener attached to one player: the player's forwarded lifecycle
// commands reach the listener, which drives the player through this adapter. The state word is
// the player's pause-request bits. This player has no full-screen view state of its own yet: those
// answers are constant.
class CorePlayerLifecycle final : public LifecyclePlayer, public player::CorePlayer::EventListener
{
public:
    CorePlayerLifecycle(player::CorePlayer& player, PlayerLifecycleListener& listener);
    ~CorePlayerLifecycle() override;
    CorePlayerLifecycle(const CorePlayerLifecycle&) = delete;
    CorePlayerLifecycle& operator=(const CorePlayerLifecycle&) = delete;

    void playerEvent(int32_t event, const void* data) override;

    uint32_t lifecycleState() const override { return player_.pauseRequestBits; }
    void setLifecycleState(uint32_t state) override { player_.pauseRequestBits = state; }
    bool paused() const override { return player_.paused; }
    void pause() override { player_.pause(); }
    void resume() override { player_.resume(); }
    void throttle() override { player_.throttle(); }
    void endThrottle() override { player_.unthrottle(); }
    bool keepRunning() const override { return false; }
    int32_t playingSoundCount() const override { return player_.activeSoundCount; }
    int32_t decodingVideoCount() const override { return player_.activeStreamCount + player_.activeVideoCount; }
    bool throttleRequested() const override { return false; }
    void pauseVideoOutput() override {}
    void resumeVideoOutput() override {}
    void flushRendering() override {}
    bool isFullScreen() const override { return false; }
    void leaveFullScreen() override {}
    bool telemetryConnected() const override;
    void reportTelemetry(const char* metric, bool value) override;
    std::string movieFileName() const override { return player_.movieFileName(); }
    void logLifeEvent(const std::string& line) override;

private:
    player::CorePlayer& player_;
    PlayerLifecycleListener& listener_;
};

} // namespace platform
