#pragma once

#include "player/core/CorePlayer.h"

namespace platform {

// The player of a headless run: the frame pump is the runner's own loop, so timers only count,
// and every platform service a movie may ask for answers as an absent one.
class RunnerPlayer final : public player::CorePlayer
{
public:
    using CorePlayer::CorePlayer;

    void notifyAsyncMessages() override {}
    void destroySelf() override {}
    bool platformQuery40() override { return true; }
    bool openUrl(const char*, const char*) override { return false; }
    int32_t platformQuery64() override { return 0; }
    CorePlayer* platformPlayer() override { return this; }
    bool startPlatformFrameTimer(int32_t, int32_t) override { return true; }
    void stopPlatformFrameTimer() override {}
    bool platformQuery69() override { return true; }
    int32_t platformQuery72() override { return 0; }
    int32_t promptDebuggerListen() override { return 0; }
    int32_t pushNotificationStyles(const char**, int32_t) override { return 0; }
    int32_t setPushNotificationStyles(const char* const*, int32_t) override { return 0; }
    void registerForPushNotifications() override {}
    void platformHook95() override {}
    void setContentSize(int32_t, int32_t) override {}
    void platformHook97() override {}
    int32_t platformOperation109() override { return 0; }
    legacy::ScriptAtom platformOperation110() override { return legacy::ScriptAtom::undefined(); }
    legacy::ScriptAtom platformOperation111() override { return legacy::ScriptAtom::undefined(); }
    int32_t platformOperation112() override { return 0; }
    int32_t platformOperation113() override { return 1; }
    int32_t platformOperation114() override { return 1; }
    void platformOperation115() override {}
    int32_t platformOperation116() override { return 0; }
    int32_t platformOperation117() override { return 0; }
    int32_t platformOperation118() override { return 0; }
};

} // namespace platform
