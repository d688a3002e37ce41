#pragma once

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/Recorder.h"
#include "tests/player/core/HeadlessPlayer.h"

#include <atomic>

namespace player::testing {

// A headless player that counts the wake-ups, destruction requests and teardowns, and records
// every platform operation with its arguments.
class TestPlayer final : public HeadlessPlayer
{
public:
    using HeadlessPlayer::HeadlessPlayer;

    // The platform's destruction: timers stopped, destroying set, then the teardown.
    ~TestPlayer() override
    {
        destroying = true;
        stopAndTearDown();
    }

    // The platform's answer to a wake-up: a drain on the main run loop's next turn, when asked.
    void notifyAsyncMessages() override
    {
        ++wakeUps;
        if (drainOnMainRunLoop)
            platform::ns::RunLoop::main().perform([this] { processAsyncMessages(drainBudgetMs); });
    }
    void destroySelf() override
    {
        ++destroyRequests;
        if (deleteOnDestroy)
            delete this;
    }
    void stopAndTearDown() override
    {
        ++teardowns;
        CorePlayer::stopAndTearDown();
    }

    // A platform whose network monitor always starts; the test reports through it.
    class StartedNetMonitor final : public NetMonitor
    {
    public:
        using NetMonitor::NetMonitor;
        bool start() override { return true; }
    };
    std::unique_ptr<NetMonitor> makeNetMonitor() override
    {
        ++netMonitorsMade;
        return std::make_unique<StartedNetMonitor>(*this);
    }
    int netMonitorsMade = 0;

    std::atomic<int> wakeUps{0};
    int destroyRequests = 0;
    int teardowns = 0;
    bool deleteOnDestroy = false;
    bool drainOnMainRunLoop = false;
    int32_t drainBudgetMs = 1000;
    platform::host::testing::Recorder calls;
    // What the platform reports of its screen; none while the width is 0.
    ScreenInfo screen;
    int32_t screenInfo(ScreenInfo& info) override
    {
        info = screen;
        return screen.width > 0 ? 1 : 0;
    }
    // The view that shows every stage; none while null.
    StageView* view = nullptr;
    StageView* viewOfStage(const display::DisplayList&) override { return view; }
    // What the platform reports of its keys.
    int32_t keyboardBits = 0;
    bool virtualKeyboard = false;
    int32_t keyboardCapabilities() override { return keyboardBits; }
    bool hasVirtualKeyboard() override { return virtualKeyboard; }
    // The image codecs' JPEG XR encoder; none while null.
    codecs::JxrEncoder* jxr = nullptr;
    codecs::JxrEncoder* jxrEncoder() override { return jxr; }

protected:
    void record(const char* name, std::vector<std::string> arguments = {}) override
    {
        calls.record(name, std::move(arguments));
    }
};

} // namespace player::testing
