#pragma once

#include "player/core/CorePlayer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

// A player without a platform for tests and benchmarks: supplies every operation a platform
// player must, answering as the device platform does, and reports each call to record().
class HeadlessPlayer : public CorePlayer
{
public:
    using CorePlayer::CorePlayer;

    // Counted for a caller that stands in for the run loop and waits for messages.
    void notifyAsyncMessages() override { wakeUps.fetch_add(1, std::memory_order_release); }
    void destroySelf() override {}
    void dispatchThrottleEvent(const char* state, double frameRate) override
    {
        record("throttleEvent", {state, std::to_string(frameRate)});
    }

    bool platformQuery40() override { return answer("platformQuery40", true); }
    bool openUrl(const char* url, const char* window) override
    {
        record("openUrl", {url ? url : "", window ? window : ""});
        return true;
    }
    int32_t platformQuery64() override { return answer("platformQuery64", 0); }
    CorePlayer* platformPlayer() override
    {
        record("platformPlayer");
        return this;
    }
    bool startPlatformFrameTimer(int32_t intervalMs, int32_t limit) override
    {
        record("startPlatformFrameTimer", {std::to_string(intervalMs), std::to_string(limit)});
        return true;
    }
    void stopPlatformFrameTimer() override { record("stopPlatformFrameTimer"); }
    bool platformQuery69() override { return answer("platformQuery69", true); }
    int32_t platformQuery72() override { return answer("platformQuery72", 0); }
    int32_t promptDebuggerListen() override { return answer("promptDebuggerListen", 0); }
    int32_t pushNotificationStyles(const char** names, int32_t capacity) override
    {
        record("pushNotificationStyles", {std::to_string(capacity)});
        static const char* const styles[] = {"alert", "badge", "sound"};
        for (int32_t i = 0; i < capacity && i < 3; ++i)
            names[i] = styles[i];
        return 3;
    }
    int32_t setPushNotificationStyles(const char* const* names, int32_t count) override
    {
        std::vector<std::string> arguments(names, names + count);
        record("setPushNotificationStyles", arguments);
        return count == 0 ? 7 : 0;
    }
    void registerForPushNotifications() override { record("registerForPushNotifications"); }
    void platformHook95() override { record("platformHook95"); }
    void setContentSize(int32_t width, int32_t height) override
    {
        record("setContentSize", {std::to_string(width), std::to_string(height)});
    }
    void platformHook97() override { record("platformHook97"); }
    int32_t platformOperation109() override { return answer("platformOperation109", 0); }
    legacy::ScriptAtom platformOperation110() override { return answer("platformOperation110", legacy::ScriptAtom::undefined()); }
    legacy::ScriptAtom platformOperation111() override { return answer("platformOperation111", legacy::ScriptAtom::undefined()); }
    int32_t platformOperation112() override { return answer("platformOperation112", 0); }
    int32_t platformOperation113() override { return answer("platformOperation113", 1); }
    int32_t platformOperation114() override { return answer("platformOperation114", 1); }
    void platformOperation115() override { record("platformOperation115"); }
    int32_t platformOperation116() override { return answer("platformOperation116", 0); }
    int32_t platformOperation117() override { return answer("platformOperation117", 0); }
    int32_t platformOperation118() override { return answer("platformOperation118", 0); }

    std::atomic<uint32_t> wakeUps{0};

protected:
    virtual void record(const char*, std::vector<std::string> = {}) {}

private:
    template <typename T>
    T answer(const char* name, T value)
    {
        record(name);
        return value;
    }
};

} // namespace player::testing
