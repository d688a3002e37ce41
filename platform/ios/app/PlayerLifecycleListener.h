#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the lifecycle listener reads and drives of one player. The state word is the player's:
// off-screen 1, background 2, forced pause 4.
class LifecyclePlayer
{
public:
    enum StateBit : uint32_t { kOffscreen = 1, kBackground = 2, kForcedPause = 4 };

    virtual ~LifecyclePlayer() = default;

    virtual uint32_t lifecycleState() const = 0;
    virtual void setLifecycleState(uint32_t state) = 0;
    virtual bool paused() const = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void throttle() = 0;
    virtual void endThrottle() = 0;
    // What keeps an off-screen player running.
    virtual bool keepRunning() const = 0;
    virtual int32_t playingSoundCount() const = 0;
    virtual int32_t decodingVideoCount() const = 0;
    virtual bool throttleRequested() const = 0;
    virtual void pauseVideoOutput() = 0;
    virtual void resumeVideoOutput() = 0;
    virtual void flushRendering() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void leaveFullScreen() = 0;
    // The telemetry session's ".foreground" and ".visible" reports, when one is connected.
    virtual bool telemetryConnected() const = 0;
    virtual void reportTelemetry(const char* metric, bool value) = 0;
    // The root movie's file name (after its last "/"), or "Unknown".
    virtual std::string movieFileName() const = 0;
    // A line of the player's life-events log.
    virtual void logLifeEvent(const std::string& line) = 0;
};

// Turns the application's lifecycle (forced pause and resume, background and foreground,
// off-screen and on-screen, explicit pause and resume) into the player's pause, resume, throttling
// and video-output decisions. It keeps no state: the state lives in each player.
class PlayerLifecycleListener
{
public:
    // The player's lifecycle commands, as its command handler passes them on.
    enum Command : int32_t {
        kEnterBackground = 7,
        kEnterForeground = 8,
        kGoOffscreen = 10,
        kComeOnscreen = 11,
        kForcedPause = 12,
        kForcedResume = 13,
    };

    // A command code with its argument; codes the listener has no operation for are ignored.
    void handleCommand(LifecyclePlayer& player, int32_t command, const void* argument);

    void enterBackground(LifecyclePlayer& player);
    void enterForeground(LifecyclePlayer& player);
    void goOffscreen(LifecyclePlayer& player);
    void comeOnscreen(LifecyclePlayer& player);
    void forcedPause(LifecyclePlayer& player);
    void forcedResume(LifecyclePlayer& player);
    void pauseEvent(LifecyclePlayer& player);
    void resumeEvent(LifecyclePlayer& player);

private:
    static void applyPauseRule(LifecyclePlayer& player);
    static void applyResumeRule(LifecyclePlayer& player);
};

} // namespace platform
