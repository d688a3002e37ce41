#include "platform/ios/app/PlayerLifecycleListener.h"

namespace platform {

namespace {

bool has(const LifecyclePlayer& player, uint32_t bit)
{
    return (player.lifecycleState() & bit) != 0;
}

void setBit(LifecyclePlayer& player, uint32_t bit, bool on)
{
    uint32_t state = player.lifecycleState();
    player.setLifecycleState(on ? state | bit : state & ~bit);
}

// "<event> [<movie file>]<tail>".
void logEvent(LifecyclePlayer& player, const char* event, const char* tail)
{
    player.logLifeEvent(event + ("[" + player.movieFileName() + "]") + tail);
}

void report(LifecyclePlayer& player, const char* metric, bool value)
{
    if (player.telemetryConnected())
        player.reportTelemetry(metric, value);
}

} // namespace

void PlayerLifecycleListener::handleCommand(LifecyclePlayer& player, int32_t command, const void* argument)
{
    switch (command) {
    case kEnterBackground:
        enterBackground(player);
        break;
    case kEnterForeground:
        enterForeground(player);
        break;
    case kGoOffscreen:
        goOffscreen(player);
        break;
    case kComeOnscreen:
        comeOnscreen(player);
        break;
    case kForcedPause:
        forcedPause(player);
        break;
    case kForcedResume:
        // The resume command without its argument is the player's own resume event.
        if (argument)
            forcedResume(player);
        break;
    default:
        break;
    }
}

void PlayerLifecycleListener::forcedPause(LifecyclePlayer& player)
{
    // Full-screen state is left even by a player already forced to pause.
    if (player.isFullScreen())
        player.leaveFullScreen();
    if (has(player, LifecyclePlayer::kForcedPause))
        return;
    logEvent(player, "Player forced to pause ", "\r\n");
    setBit(player, LifecyclePlayer::kForcedPause, true);
    applyPauseRule(player);
    player.flushRendering();
}

void PlayerLifecycleListener::forcedResume(LifecyclePlayer& player)
{
    if (!has(player, LifecyclePlayer::kForcedPause))
        return;
    logEvent(player, "Player forced to resume ", "\r\n");
    setBit(player, LifecyclePlayer::kForcedPause, false);
    applyResumeRule(player);
}

void PlayerLifecycleListener::enterBackground(LifecyclePlayer& player)
{
    if (has(player, LifecyclePlayer::kBackground))
        return;
    report(player, ".foreground", false);
    logEvent(player, "Player in background ", "\r\n");
    setBit(player, LifecyclePlayer::kBackground, true);
    applyPauseRule(player);
    player.flushRendering();
}

void PlayerLifecycleListener::enterForeground(LifecyclePlayer& player)
{
    if (!has(player, LifecyclePlayer::kBackground))
        return;
    report(player, ".foreground", true);
    logEvent(player, "Player in foreground ", "\r\n");
    setBit(player, LifecyclePlayer::kBackground, false);
    applyResumeRule(player);
}

void PlayerLifecycleListener::goOffscreen(LifecyclePlayer& player)
{
    if (has(player, LifecyclePlayer::kOffscreen))
        return;
    report(player, ".visible", false);
    logEvent(player, "Player offscreen ", "\r\n");
    setBit(player, LifecyclePlayer::kOffscreen, true);
    if (player.playingSoundCount() == 0 || player.throttleRequested())
        player.throttle();
    player.pauseVideoOutput();
}

void PlayerLifecycleListener::comeOnscreen(LifecyclePlayer& player)
{
    if (!has(player, LifecyclePlayer::kOffscreen))
        return;
    report(player, ".visible", true);
    logEvent(player, "Player back onscreen ", "\r\n");
    setBit(player, LifecyclePlayer::kOffscreen, false);
    player.endThrottle();
    player.resumeVideoOutput();
}

void PlayerLifecycleListener::pauseEvent(LifecyclePlayer& player)
{
    if (player.paused())
        return;
    logEvent(player, "Player kEventPlayerPause event ", "\r\n");
    player.pauseVideoOutput();
    player.pause();
    player.flushRendering();
}

void PlayerLifecycleListener::resumeEvent(LifecyclePlayer& player)
{
    if (!player.paused())
        return;
    logEvent(player, "Player kEventPlayerResume event ", " non selective \r\n");
    applyResumeRule(player);
}

void PlayerLifecycleListener::applyPauseRule(LifecyclePlayer& player)
{
    if (has(player, LifecyclePlayer::kForcedPause) || has(player, LifecyclePlayer::kBackground)) {
        if (!player.paused()) {
            player.pauseVideoOutput();
            player.pause();
        }
        return;
    }
    bool held = player.keepRunning() || player.playingSoundCount() > 0 || player.decodingVideoCount() > 0;
    if (has(player, LifecyclePlayer::kOffscreen) && !held && !player.paused())
        player.pause();
}

void PlayerLifecycleListener::applyResumeRule(LifecyclePlayer& player)
{
    if (has(player, LifecyclePlayer::kForcedPause) || has(player, LifecyclePlayer::kBackground))
        return;
    if (player.paused()) {
        player.resumeVideoOutput();
        player.resume();
    }
}

} // namespace platform
